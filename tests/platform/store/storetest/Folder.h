/*
 * Adds nothing to _Folder but a concrete class inheriting its constructors.
 */
#pragma once

#include "storetest/_Folder.h"

class Folder : public _Folder {
public:
    using _Folder::_Folder;
};
