// The one-pointer array behind an object's values and lists: growth that moves its elements (also
// when the new element is made from one of them), resizing both ways, and giving its block back;
// elements that own memory show a lost or doubly freed one under the sanitizers.
#include "platform/store/detail/CompactArray.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace compact_array_tests {

using store::detail::CompactArray;

QString text(int n) {
    return QStringLiteral("value number %1, long enough to own its block").arg(n);
}

TEST(CompactArray, GrowsAndKeepsItsElementsInOrder) {
    CompactArray<QVariant> values;
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(values.begin(), values.end());
    std::vector<QVariant> expected;
    for (int n = 0; n < 100; ++n) {
        // Every third element a copy of the first: made before the old block's elements move away.
        const QVariant v = n % 3 == 2 ? QVariant(values[0]) : QVariant(text(n));
        if (n % 3 == 2)
            values.push_back(values[0]);
        else
            values.emplace_back(text(n));
        expected.push_back(v);
        ASSERT_EQ(values.size(), expected.size());
    }
    EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin(), expected.end()));
}

TEST(CompactArray, ResizesBothWaysAndClears) {
    // Up from nothing, down, up past the capacity, the same size, to nothing, and up again.
    const size_t sizes[] = {15, 4, 40, 40, 0, 3};
    CompactArray<QVariant> values;
    for (const size_t size : sizes) {
        const size_t before = values.size();
        values.resize(size);
        ASSERT_EQ(values.size(), size);
        for (size_t i = 0; i < size; ++i) {
            if (i < before)
                EXPECT_EQ(values[i], QVariant(text(static_cast<int>(i)))) << "kept element " << i;
            else
                EXPECT_FALSE(values[i].isValid()) << "new element " << i << " is nil";
            values[i] = text(static_cast<int>(i));
        }
    }
    values.clear();
    EXPECT_TRUE(values.empty());
    values.clear();
    EXPECT_EQ(values.size(), 0u);
}

TEST(CompactArray, ReservedRoomKeepsTheElementsAndTheirPlaces) {
    CompactArray<QVariant> values;
    values.reserve(0);
    EXPECT_TRUE(values.empty());
    values.push_back(text(0));
    values.reserve(8);
    const QVariant* first = &values[0];
    for (int i = 1; i < 8; ++i)
        values.push_back(text(i)); // within the room taken: the elements stay where they are
    EXPECT_EQ(&values[0], first);
    values.reserve(2); // less than it holds: nothing changes
    ASSERT_EQ(values.size(), 8u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], QVariant(text(static_cast<int>(i))));
}

TEST(CompactArray, HoldsMoveOnlyElements) {
    CompactArray<std::unique_ptr<int>> owned;
    owned.resize(2);
    owned[1] = std::make_unique<int>(1);
    for (int n = 2; n < 20; ++n)
        owned.push_back(std::make_unique<int>(n));
    EXPECT_EQ(owned[0], nullptr);
    for (size_t i = 1; i < owned.size(); ++i)
        EXPECT_EQ(*owned[i], static_cast<int>(i));
}

} // namespace compact_array_tests
