/*
 * Holds the one hook table; reset empties it in place, so references stay valid.
 */
#include "app/shell/ShellServices.h"

ShellServices& ShellServices::shared() {
    static ShellServices services;
    return services;
}

void ShellServices::reset() {
    shared() = ShellServices();
}
