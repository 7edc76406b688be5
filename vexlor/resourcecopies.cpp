/*
 * Implements the singly linked list of per-device copies that each UploadableResource owns.
 * attach_copy and detach_copy edit the list, and find_copy searches it by device. unlink removes
 * one node by identity and is shared with the copy's destructor, so a copy deleted on its own
 * leaves the list.
 */
#include "vexlor/resourcecopies.h"

namespace vlx {

Device::~Device() = default;

// Only the CachedObject base is copied, so copies stays null.
UploadableResource::UploadableResource(const UploadableResource& other) : CachedObject(other) {}

UploadableResource::~UploadableResource()
{
    // Each copy's destructor unlinks it from the front.
    while (copies)
        delete copies;
}

void UploadableResource::attach_copy(HwDependentResource* copy, Device* device)
{
    // Unlinks the device's earlier copy without deleting it, which keeps at most one copy per
    // device.
    detach_copy(device);
    // A copy listed elsewhere (or here for another device) leaves that list first.
    if (copy->owner)
        copy->owner->unlink(copy);
    copy->owner = this;
    copy->device = device;
    copy->next = copies;
    copies = copy;
}

void UploadableResource::detach_copy(Device* device)
{
    for (HwDependentResource* copy = copies; copy; copy = copy->next) {
        if (copy->device == device) {
            unlink(copy);
            return;
        }
    }
}

HwDependentResource* UploadableResource::find_copy(const Device* device) const
{
    for (HwDependentResource* copy = copies; copy; copy = copy->next) {
        if (copy->device == device)
            return copy;
    }
    return nullptr;
}

void UploadableResource::unlink(HwDependentResource* copy)
{
    for (HwDependentResource** link = &copies; *link; link = &(*link)->next) {
        if (*link == copy) {
            *link = copy->next;
            copy->next = nullptr;
            copy->owner = nullptr;
            return;
        }
    }
}

HwDependentResource::~HwDependentResource()
{
    if (owner)
        owner->unlink(this);
}

}  // namespace vlx
