// Address references, IP protocols and protocol lists: small records behind
// handles. None of them does any networking; NSpGame_Host and NSpGame_Join
// read them.

#include "netsprocket/handletable.h"
#include "netsprocket/ipaddress.h"
#include "netsprocket/netlayerstate.h"

#include <mutex>
#include <vector>

namespace nsp_internal {

namespace {

// Protocols one list holds at most.
constexpr std::size_t kMaxProtocolsPerList = 16;

// An address in host order, as parse_ipv4 gives it.
struct IPAddress {
    std::uint32_t ip;
    std::uint16_t port;
};

// Only the port is kept; the RTT and throughput arguments are dropped.
struct IPProtocol {
    std::uint16_t port;
};

// Has its own mutex because callers on different threads can hold the same list from find at the
// same time.
struct ProtocolList {
    std::mutex mutex;
    std::vector<NSpProtocolReference> protocols;  // not owned
};

HandleTable<IPAddress>& addresses()
{
    // Built on first use; C++ makes that first construction thread-safe.
    static HandleTable<IPAddress> table;
    return table;
}

HandleTable<IPProtocol>& protocols()
{
    static HandleTable<IPProtocol> table;
    return table;
}

HandleTable<ProtocolList>& protocol_lists()
{
    static HandleTable<ProtocolList> table;
    return table;
}

}  // namespace

// Every handle given out so far goes stale, and none is reused afterwards, because the tables keep
// their counters.
void forget_addresses_and_protocols()
{
    addresses().remove_all();
    protocols().remove_all();
    protocol_lists().remove_all();
}

bool address_of(NSpAddressReference reference, std::uint32_t& ip, std::uint16_t& port)
{
    // A null or stale reference returns false and leaves ip and port untouched.
    const std::shared_ptr<IPAddress> address = addresses().find(from_handle(reference));
    if (!address)
        return false;
    ip = address->ip;
    port = address->port;
    return true;
}

// Only the list's first protocol is used.
NMErr first_protocol_port(NSpProtocolListReference reference, std::uint16_t& port)
{
    const std::shared_ptr<ProtocolList> list = protocol_lists().find(from_handle(reference));
    if (!list)
        return kNSpInvalidProtocolListErr;
    NSpProtocolReference first = nullptr;
    {
        std::lock_guard<std::mutex> lock(list->mutex);
        if (list->protocols.empty())
            return kNSpInvalidProtocolListErr;
        first = list->protocols.front();
    }
    const std::shared_ptr<IPProtocol> protocol = protocols().find(from_handle(first));
    // The protocol was disposed after being put in the list.
    if (!protocol)
        return kNSpInvalidProtocolRefErr;
    port = protocol->port;
    return kNMNoError;
}

}  // namespace nsp_internal

using namespace nsp_internal;

NSpAddressReference NSpCreateIPAddressReference(const char* address, const char* port)
{
    IPAddress parsed{};
    // Both texts must parse strictly; if either fails, nothing is added and null is returned.
    if (!parse_ipv4(address, parsed.ip) || !parse_port(port, parsed.port))
        return nullptr;
    return to_handle<NSpAddressReference>(addresses().add(std::make_shared<IPAddress>(parsed)));
}

void NSpReleaseAddressReference(NSpAddressReference address)
{
    // Releasing a null or stale reference does nothing.
    addresses().remove(from_handle(address));
}

NSpProtocolReference NSpProtocol_CreateIP(NMUInt16 port, NMUInt32 /*maxRTT*/, NMUInt32 /*minThruput*/)
{
    // Port 0 is refused.
    if (port == 0)
        return nullptr;
    return to_handle<NSpProtocolReference>(protocols().add(std::make_shared<IPProtocol>(IPProtocol{port})));
}

void NSpProtocol_Dispose(NSpProtocolReference protocol)
{
    protocols().remove(from_handle(protocol));
}

NMErr NSpProtocolList_New(NSpProtocolReference protocol, NSpProtocolListReference* list)
{
    if (!list)
        return kNSpInvalidParameterErr;
    *list = nullptr;
    auto made = std::make_shared<ProtocolList>();
    // A null protocol makes an empty list.
    if (protocol) {
        // Checked only now; a protocol disposed later stays in the list as a stale handle.
        if (!protocols().find(from_handle(protocol)))
            return kNSpInvalidProtocolRefErr;
        made->protocols.push_back(protocol);
    }
    *list = to_handle<NSpProtocolListReference>(protocol_lists().add(std::move(made)));
    return kNMNoError;
}

NMErr NSpProtocolList_Append(NSpProtocolListReference list, NSpProtocolReference protocol)
{
    const std::shared_ptr<ProtocolList> found = protocol_lists().find(from_handle(list));
    if (!found)
        return kNSpInvalidProtocolListErr;
    if (!protocols().find(from_handle(protocol)))
        return kNSpInvalidProtocolRefErr;
    std::lock_guard<std::mutex> lock(found->mutex);
    // At most kMaxProtocolsPerList; a full list reports kNSpOutOfMemoryErr.
    if (found->protocols.size() >= kMaxProtocolsPerList)
        return kNSpOutOfMemoryErr;
    found->protocols.push_back(protocol);
    return kNMNoError;
}

NMUInt32 NSpProtocolList_GetCount(NSpProtocolListReference list)
{
    const std::shared_ptr<ProtocolList> found = protocol_lists().find(from_handle(list));
    // An unknown list reads as empty.
    if (!found)
        return 0;
    std::lock_guard<std::mutex> lock(found->mutex);
    return static_cast<NMUInt32>(found->protocols.size());
}

NSpProtocolReference NSpProtocolList_GetIndexedRef(NSpProtocolListReference list, NMUInt32 index)
{
    const std::shared_ptr<ProtocolList> found = protocol_lists().find(from_handle(list));
    if (!found)
        return nullptr;
    std::lock_guard<std::mutex> lock(found->mutex);
    // An out-of-range index gives null.
    return index < found->protocols.size() ? found->protocols[index] : nullptr;
}

NMErr NSpProtocolList_RemoveIndexed(NSpProtocolListReference list, NMUInt32 index)
{
    const std::shared_ptr<ProtocolList> found = protocol_lists().find(from_handle(list));
    if (!found)
        return kNSpInvalidProtocolListErr;
    std::lock_guard<std::mutex> lock(found->mutex);
    if (index >= found->protocols.size())
        return kNSpInvalidParameterErr;
    // Later entries move down one: removing index 0 from [a, b, c] leaves [b, c].
    found->protocols.erase(found->protocols.begin() + index);
    return kNMNoError;
}

void NSpProtocolList_Dispose(NSpProtocolListReference list)
{
    // The protocols in the list are not disposed.
    protocol_lists().remove(from_handle(list));
}
