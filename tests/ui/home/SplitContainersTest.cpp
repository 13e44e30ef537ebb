#include "ui/containers/SplitContainers.h"

#include <gtest/gtest.h>

namespace split_containers_test {
TEST(SplitContainers, Placeholder) {
    auto split = AppSplitViewController::create(std::make_shared<ui::ViewController>(),
                                                std::make_shared<ui::ViewController>());
    EXPECT_FALSE(split->hideMasterView());
}
} // namespace split_containers_test
