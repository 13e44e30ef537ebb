// Reading styles of a page's elements: the body's background colour as the page shows it.

// The element's inline style `name`, else its computed one; "" when there is neither.
function getStyleWithNameForElement(element, name) {
    if (!element || !name)
        return "";
    var inline = element.style ? element.style.getPropertyValue(name) : "";
    if (inline)
        return inline;
    var computed = window.getComputedStyle ? window.getComputedStyle(element) : null;
    return computed ? computed.getPropertyValue(name) : "";
}

// The body's background colour: its computed style (which counts its style attribute, the style
// sheets and its bgcolor attribute), else its bgcolor attribute; "" when the body is transparent.
function getBodyBackgroundColorUsingAttributeOrComputedStyle() {
    var body = document.body;
    if (!body)
        return "";
    var colour = getStyleWithNameForElement(body, "background-color");
    if (colour && colour !== "transparent" && colour !== "rgba(0, 0, 0, 0)")
        return colour;
    return body.getAttribute("bgcolor") || "";
}
