/*
 * Follows one liveness record from the first reference to the last release. The object itself
 * holds a count on the record, so a VitalityRef can outlive the object and then reads as empty,
 * and copies of such a reference are empty as well.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tovik/vitality_informer.h"

namespace {

struct Thing : tovik::VitalityInformer {};

TEST(VitalityInformer, ReferencesShareOneRecordThatTheLastHolderFrees) {
    auto thing = std::make_unique<Thing>();
    EXPECT_EQ(thing->liveness_record(), nullptr) << "made on the first reference";
    tovik::VitalityRef<Thing> first(thing.get());
    ASSERT_NE(thing->liveness_record(), nullptr);
    // Two after a single reference: one count is the object's own hold.
    EXPECT_EQ(thing->liveness_record()->count, 2);
    {
        tovik::VitalityRef<Thing> copy = first;
        EXPECT_EQ(thing->liveness_record()->count, 3);
        EXPECT_EQ(copy.get(), thing.get());
    }
    EXPECT_EQ(thing->liveness_record()->count, 2);

    Thing copied_object(*thing);
    EXPECT_EQ(copied_object.liveness_record(), nullptr) << "a copied object lives on its own";

    thing.reset();
    EXPECT_FALSE(first);
    tovik::VitalityRef<Thing> late = first;
    EXPECT_EQ(late.get(), nullptr);
    first.reset();  // the record goes here (leak-checked under ASan)
}

}  // namespace
