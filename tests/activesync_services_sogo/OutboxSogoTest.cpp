// The outbox against the real ActiveSync server (SOGo on loopback).
#include "SogoPeer.h"

#include <gtest/gtest.h>

namespace outbox_sogo_test {} // namespace outbox_sogo_test
