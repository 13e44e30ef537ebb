/* Defines the functions of a script handed over as text, in the world the caller runs in. */
function loadScript(text) {
    (0, eval)(text);
    return true;
}
