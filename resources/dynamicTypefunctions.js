/* Text scaling of the application's pages. The size adjustment is the engine's text-size rule;
   desktop engines ignore it, so the root font size carries the same percentage. */
function setWebkitFontSizeAdjustToPercentage(percent) {
    var root = document.documentElement;
    root.style.webkitTextSizeAdjust = percent + '%';
    root.style.fontSize = percent + '%';
    return percent;
}
function insertDynamicTypeCSSWebkitFontSizeAdjustToPercentage(percent) {
    var style = document.getElementById('tovrinDynamicTypeStyle');
    if (!style) {
        style = document.createElement('style');
        style.id = 'tovrinDynamicTypeStyle';
        (document.head || document.documentElement).appendChild(style);
    }
    style.textContent = 'html {-webkit-text-size-adjust:' + percent + '%; font-size:' + percent + '%}';
    return setWebkitFontSizeAdjustToPercentage(percent);
}
