/*
 * Adds nothing to _Message but a concrete class inheriting its constructors.
 */
#pragma once

#include "storetest/_Message.h"

class Message : public _Message {
public:
    using _Message::_Message;
};
