#pragma once
// Per-device copies of engine resources. Some resources need a device's own
// form before a device can use them (a sound device turns a loaded sound into
// a playable buffer on first play). Such a resource derives from
// UploadableResource, which keeps the list of its copies, one per device at
// most; each copy is a HwDependentResource made by a device. The resource
// owns its copies and deletes them when it goes; a copy deleted on its own
// leaves its resource's list.
//
// Usual device pattern: find_copy(this device); none: make one and
// attach_copy it; use it. A device must not be destroyed while copies made
// by it are still in some resource's list. Main thread only.

#include "vexlor/object3d.h"

namespace vlx {

class HwDependentResource;

// Base of the devices that make per-device copies (the sound device).
class Device {
public:
    virtual ~Device() = 0;
};

class UploadableResource : public virtual CachedObject {
public:
    UploadableResource() = default;
    // Copies belong to one resource: a copy of the resource starts with none.
    UploadableResource(const UploadableResource& other);
    UploadableResource& operator=(const UploadableResource&) = delete;
    // Deletes every copy.
    virtual ~UploadableResource();

    // Unlinks an earlier copy of the device (the caller keeps the duty to
    // delete that one), then puts copy at the front of the list as this
    // resource's copy for device. The list then owns copy.
    void attach_copy(HwDependentResource* copy, Device* device);
    // Unlinks the device's copy, if any, without deleting it; the copy then
    // belongs to no resource.
    void detach_copy(Device* device);
    // The device's copy or null.
    HwDependentResource* find_copy(const Device* device) const;

    HwDependentResource* copies = nullptr;   // first of a singly linked list

private:
    friend class HwDependentResource;
    // Unlinks exactly this copy (by identity); nothing when it is not listed.
    void unlink(HwDependentResource* copy);
};

// A device's copy of one resource. Device classes derive their copy classes.
class HwDependentResource {
public:
    HwDependentResource() = default;
    HwDependentResource(const HwDependentResource&) = delete;
    HwDependentResource& operator=(const HwDependentResource&) = delete;
    // Leaves its owner's list (itself, not some other copy of its device).
    virtual ~HwDependentResource();

    Device* device = nullptr;
    HwDependentResource* next = nullptr;
    UploadableResource* owner = nullptr;     // null while it belongs to no resource
};

}  // namespace vlx
