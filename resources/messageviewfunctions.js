/* The message view's functions in its message pages, defined in the application's world after
   each page has loaded (the page's own scripts never run). */
function fixupEmptyHrefAnchors() {
    var anchors = document.querySelectorAll('a[href=""], a[href="#"]');
    for (var i = 0; i < anchors.length; i++)
        anchors[i].removeAttribute('href');
    return anchors.length;
}
function setBodyDirectionAuto() {
    if (document.body)
        document.body.dir = 'auto';
    return true;
}
