/*
 * Tests how an UploadableResource keeps copies of itself, one per device, in a singly linked list
 * made of copies and each copy's next, with attach_copy adding at the front. find_copy looks up a
 * copy by device, and each copy points back through owner and device. Deleting the resource
 * deletes the copies still linked to it, while deleting a copy unlinks only that copy. A replaced
 * or detached copy is unlinked without being deleted.
 */
#include "vexlor/resourcecopies.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Empty types: only their addresses matter, as keys for find_copy and owners of copies.
class TestDevice : public vlx::Device {};

class Resource : public vlx::UploadableResource {};

// Reports its own destruction.
class Copy : public vlx::HwDependentResource {
public:
    // Each copy records its own death in the fixture's vector, so that vector must outlive every
    // Copy.
    explicit Copy(std::vector<Copy*>& deleted) : _deleted(deleted) {}
    ~Copy() override { _deleted.push_back(this); }

private:
    std::vector<Copy*>& _deleted;
};

struct ResourceCopies : ::testing::Test {
    std::vector<Copy*> deleted;
    TestDevice first_device, second_device;
};

TEST_F(ResourceCopies, DestroyingTheResourceDeletesEveryCopy)
{
    auto* resource = new Resource;
    auto* a = new Copy(deleted);
    auto* b = new Copy(deleted);
    resource->attach_copy(a, &first_device);
    resource->attach_copy(b, &second_device);
    EXPECT_EQ(resource->find_copy(&first_device), a);
    EXPECT_EQ(resource->find_copy(&second_device), b);
    EXPECT_EQ(a->owner, resource);
    EXPECT_EQ(a->device, &first_device);
    delete resource;
    EXPECT_EQ(deleted, (std::vector<Copy*>{b, a}));   // from the front of the list
}

TEST_F(ResourceCopies, ADeletedCopyLeavesTheListAndTheOthersStay)
{
    Resource resource;
    auto* a = new Copy(deleted);
    auto* b = new Copy(deleted);
    auto* c = new Copy(deleted);
    resource.attach_copy(a, &first_device);
    resource.attach_copy(b, &second_device);
    TestDevice third_device;
    resource.attach_copy(c, &third_device);
    // The list runs c, b, a, so removing b must link c straight to a.
    delete b;   // in the middle of the list
    EXPECT_EQ(resource.find_copy(&second_device), nullptr);
    EXPECT_EQ(resource.find_copy(&first_device), a);
    EXPECT_EQ(resource.find_copy(&third_device), c);
}

// A replaced copy is unlinked but not deleted; deleting it later must take
// out itself, not the copy that replaced it for the same device.
TEST_F(ResourceCopies, ReplacedCopiesUnlinkThemselvesByIdentity)
{
    Resource resource;
    auto* old_copy = new Copy(deleted);
    auto* new_copy = new Copy(deleted);
    resource.attach_copy(old_copy, &first_device);
    resource.attach_copy(new_copy, &first_device);
    EXPECT_EQ(resource.find_copy(&first_device), new_copy);
    EXPECT_EQ(old_copy->owner, nullptr);

    delete old_copy;
    EXPECT_EQ(resource.find_copy(&first_device), new_copy);
    // The list head and new_copy's next show that the list now holds new_copy alone.
    EXPECT_EQ(resource.copies, new_copy);
    EXPECT_EQ(new_copy->next, nullptr);
}

TEST_F(ResourceCopies, DetachedCopyOutlivesItsFormerResource)
{
    auto* resource = new Resource;
    Copy copy(deleted);
    resource->attach_copy(&copy, &first_device);
    // detach_copy unlinks without deleting. The later delete of the resource therefore finds no
    // copy to delete, and the stack Copy dies normally at the end of the test.
    resource->detach_copy(&first_device);
    EXPECT_EQ(resource->find_copy(&first_device), nullptr);
    delete resource;
    EXPECT_TRUE(deleted.empty());
    // Its destructor must not reach into the resource that is gone.
}

TEST_F(ResourceCopies, CopyingAResourceDoesNotShareItsCopies)
{
    Resource resource;
    resource.attach_copy(new Copy(deleted), &first_device);
    // A copied resource starts with an empty list, so the two resources never own the same copy.
    Resource twin(resource);
    EXPECT_EQ(twin.copies, nullptr);
    EXPECT_NE(resource.find_copy(&first_device), nullptr);
}

}  // namespace
