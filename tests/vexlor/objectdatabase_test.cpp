/*
 * Tests how ObjectDatabase saves and loads its stream format and how it fails on bad input, using
 * three small PersistentObject classes and a Stream builder that writes records by hand. A stream
 * is a signed object count followed by one record per object: class id, per-save object id,
 * payload size, then whatever that class's save wrote. References are written as ids and patched
 * through a ReferenceMap once the target's record is read. The tests check exact bytes, that
 * save-load-save gives identical bytes, that post_load runs only after everything resolves, and
 * that each damaged stream throws a message naming its archive.
 */
#include "vexlor/objectdatabase.h"

#include "vexlor/archivelocator.h"
#include "vexlor/objectfactory.h"

#include "gamefixture.h"
#include "vectorstore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::reader;
using test::writer;
using vlx::Archive;
using vlx::ObjectDatabase;
using vlx::PersistentObject;
using vlx::ReferenceMap;
using Bytes = std::vector<unsigned char>;

// Shared by all three classes, so one vector shows the post_load order across classes. A failed
// load must leave it empty.
std::vector<std::string> events;  // what post_load saw, in call order

// A named node with a reference to another node and a number.
class Node : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x7E570001;
    std::uint32_t class_id() const override { return ID; }
    // Reads in the order save writes: the base part (the name), then the link as an id, then the
    // raw four-byte value. The link may be patched later, when the target's record registers its
    // id.
    void load(Archive& archive, ReferenceMap& map) override
    {
        PersistentObject::load(archive, map);
        vlx::read_reference(archive, map, link);
        archive.checked_read(&value, sizeof value);
    }
    void save(Archive& archive, ReferenceMap& map) const override
    {
        PersistentObject::save(archive, map);
        vlx::write_reference(archive, map, link);
        archive.checked_write(&value, sizeof value);
    }
    // Runs after the whole stream is read, so link already points at its target even when the
    // target's record came later. A null link prints "null".
    void post_load() override { events.push_back(name() + "->" + (link ? link->name() : "null")); }

    Node* link = nullptr;
    std::int32_t value = 0;
};

// Nameless: a counted array of raw records.
class Blob : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x7E570002;
    std::uint32_t class_id() const override { return ID; }
    // Skips PersistentObject::load, so a Blob's payload holds no name, only a uint32 count and the
    // samples. The tests show read throws when the count needs more bytes than the payload has.
    void load(Archive& archive, ReferenceMap&) override { archive.read(&samples); }
    void save(Archive& archive, ReferenceMap&) const override
    {
        // Writes the layout read expects: {1, 2, 0xFFFF} becomes count 3, then six bytes of
        // samples.
        auto count = std::uint32_t(samples.size());
        archive.checked_write(&count, sizeof count);
        archive.checked_write(samples.data(), count * std::uint32_t(sizeof(std::uint16_t)));
    }
    void post_load() override { events.push_back("blob"); }

    std::vector<std::uint16_t> samples;
};

// A named object with a reference to a const Blob.
class Holder : public PersistentObject {
public:
    static constexpr std::uint32_t ID = 0x7E570003;
    std::uint32_t class_id() const override { return ID; }
    // Returns a value different from class_id; the mixed test checks that a reloaded Holder still
    // reports it.
    std::uint32_t type_id() const override { return 0x7E570000; }
    void load(Archive& archive, ReferenceMap& map) override
    {
        PersistentObject::load(archive, map);
        vlx::read_reference(archive, map, blob);
    }
    void save(Archive& archive, ReferenceMap& map) const override
    {
        PersistentObject::save(archive, map);
        vlx::write_reference(archive, map, blob);
    }
    void post_load() override { events.push_back(name() + (blob ? "+blob" : "+none")); }

    // read_reference must patch a const Blob*. An id naming an object of another class leaves it
    // null.
    const Blob* blob = nullptr;
};

// Hand-made stream bytes.
class Stream {
public:
    // count writes a signed int32 and u32 an unsigned one; both copy the value's four bytes in
    // host order.
    Stream& count(std::int32_t value) { return raw(&value, 4); }
    Stream& u32(std::uint32_t value) { return raw(&value, 4); }
    // Includes the terminating NUL, so "bb" takes three bytes.
    Stream& text(const std::string& value) { return raw(value.c_str(), value.size() + 1); }
    Stream& raw(const void* data, std::size_t size)
    {
        auto bytes = static_cast<const unsigned char*>(data);
        _bytes.insert(_bytes.end(), bytes, bytes + size);
        return *this;
    }
    // Appends a 12-byte header (class id, object id, payload size) and then the payload, which is
    // the per-object layout ObjectDatabase reads.
    Stream& record(std::uint32_t class_id, std::uint32_t id, const Stream& payload)
    {
        u32(class_id).u32(id).u32(std::uint32_t(payload._bytes.size()));
        _bytes.insert(_bytes.end(), payload._bytes.begin(), payload._bytes.end());
        return *this;
    }
    Bytes bytes() const { return _bytes; }

private:
    Bytes _bytes;
};

// The payload as Node::save writes it: name with its NUL, link id (0 for null), then value. For
// "a" that is 2 + 4 + 4 = 10 bytes.
Stream node_payload(const std::string& name, std::uint32_t link, std::int32_t value)
{
    return Stream().text(name).u32(link).count(value);
}

// Returns the caught exception's what() text, or "no exception". Only std::exception is caught, so
// other throws escape the test.
template <class F>
std::string error_message(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

class ObjectDatabaseTest : public ::testing::Test {
protected:
    // The factory is a process-wide singleton, so each test registers the three classes here and
    // TearDown unregisters them. Clearing events makes each test see only its own post_load calls.
    void SetUp() override
    {
        auto& factory = vlx::ObjectFactory::instance();
        factory.register_class(Node::ID, vlx::create_object<Node>);
        factory.register_class(Blob::ID, vlx::create_object<Blob>);
        factory.register_class(Holder::ID, vlx::create_object<Holder>);
        events.clear();
    }
    void TearDown() override
    {
        auto& factory = vlx::ObjectFactory::instance();
        factory.unregister_class(Node::ID);
        factory.unregister_class(Blob::ID);
        factory.unregister_class(Holder::ID);
    }

    // SaveNeedsAGrowableArchive shows that saving through a reader archive fails, so save writes
    // through writer.
    static Bytes save(const ObjectDatabase& database)
    {
        Bytes bytes;
        database.save_content(*writer(bytes), nullptr);
        return bytes;
    }
    // The archive is named "stream", which every expected message here quotes.
    static void load(Bytes bytes, ObjectDatabase& database) { database.load_content(*reader(bytes, "stream"), nullptr); }

    // Hands the new object to the database. The returned pointer lets the caller set links and
    // values before saving.
    template <class T>
    static T* add(ObjectDatabase& database, const std::string& name)
    {
        T* object = new T();
        object->set_name(name);
        database.append(object);
        return object;
    }

    // Holder, blob, then nodes with a self, a backward and a forward reference.
    static void fill_mixed(ObjectDatabase& database)
    {
        // The order of appends is the database order, so loaded[i] after a reload matches these
        // positions: holder 0, blob 1, self 2, back 3, forward 4, target 5, empty holder 6.
        Holder* holder = add<Holder>(database, "holder");
        Blob* blob = add<Blob>(database, "");
        blob->samples = {1, 2, 0xFFFF};
        holder->blob = blob;
        Node* self = add<Node>(database, "self");
        // A link to itself must resolve to the very object whose record is being read.
        self->link = self;
        self->value = -5;
        Node* back = add<Node>(database, "back");
        back->link = self;
        // target's record comes after forward's, so its id is first handed out while writing
        // forward's payload. On load, the link is patched only when target's record registers that
        // id.
        Node* forward = add<Node>(database, "forward");
        Node* target = add<Node>(database, "target");
        forward->link = target;
        target->value = 0x12345678;
        // Left with a null blob, which must save as id 0 and reload as null.
        add<Holder>(database, "empty holder");
    }
};

TEST_F(ObjectDatabaseTest, SavesTheExactBytesOfTheStreamFormat)
{
    ObjectDatabase database;
    Node* a = add<Node>(database, "a");
    Node* b = add<Node>(database, "bb");
    a->link = b;
    a->value = 7;
    b->link = a;
    b->value = -2;
    // Ids count up per save in order of first use: a is 1, b (first met in a's payload) 2.
    Bytes golden = Stream()
                       .count(2)
                       .record(Node::ID, 1, node_payload("a", 2, 7))
                       .record(Node::ID, 2, node_payload("bb", 1, -2))
                       .bytes();
    // Worked size: 4 for the count, then each record's 12-byte header plus its payload. That is 10
    // for "a" (2 + 4 + 4) and 11 for "bb" (3 + 4 + 4), 49 bytes in all.
    ASSERT_EQ(golden.size(), 4u + 12 + 10 + 12 + 11);
    EXPECT_EQ(save(database), golden);

    // Loading the golden bytes must rebuild the a <-> b cycle, with each object at its saved
    // position.
    ObjectDatabase loaded;
    load(golden, loaded);
    ASSERT_EQ(loaded.size(), 2u);
    auto* la = dynamic_cast<Node*>(loaded[0]);
    auto* lb = dynamic_cast<Node*>(loaded[1]);
    ASSERT_TRUE(la && lb);
    EXPECT_EQ(la->name(), "a");
    EXPECT_EQ(la->link, lb);
    EXPECT_EQ(lb->link, la);
    EXPECT_EQ(lb->value, -2);
}

TEST_F(ObjectDatabaseTest, SaveLoadSaveOfAMixedStreamIsByteIdentical)
{
    ObjectDatabase database;
    fill_mixed(database);
    Bytes first = save(database);

    ObjectDatabase loaded;
    load(first, loaded);
    // Identical bytes show that ids are handed out again in the same first-use order, and that the
    // nameless Blob writes no name in either pass.
    EXPECT_EQ(save(loaded), first);

    ASSERT_EQ(loaded.size(), 7u);
    auto* holder = dynamic_cast<Holder*>(loaded[0]);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->type_id(), 0x7E570000u);
    EXPECT_EQ(holder->blob, loaded[1]);
    EXPECT_EQ(holder->blob->samples, (std::vector<std::uint16_t>{1, 2, 0xFFFF}));
    // loaded[2] is self, linked to itself; loaded[4] is forward and loaded[5] is target.
    EXPECT_EQ(static_cast<Node*>(loaded[2])->link, loaded[2]);
    EXPECT_EQ(static_cast<Node*>(loaded[2])->value, -5);
    EXPECT_EQ(static_cast<Node*>(loaded[4])->link, loaded[5]);
    EXPECT_EQ(loaded[1]->name(), "") << "a nameless class writes no name";
}

TEST_F(ObjectDatabaseTest, EveryReferenceIsSetBeforeTheFirstPostLoad)
{
    ObjectDatabase database;
    fill_mixed(database);
    Bytes bytes = save(database);
    events.clear();
    ObjectDatabase loaded;
    load(bytes, loaded);
    // "forward->target" shows that a link to a later record is already set when forward's
    // post_load runs. So every record is read and patched before the first post_load, and
    // post_load then runs in database order.
    EXPECT_EQ(events, (std::vector<std::string>{"holder+blob", "blob", "self->self", "back->self",
                                                "forward->target", "target->null", "empty holder+none"}));
}

TEST_F(ObjectDatabaseTest, ReferenceToAnotherClassLeavesTheFieldNull)
{
    // Holder (id 5) refers to id 9, which the stream fills with a Node. Reading into a const Blob*
    // leaves the field null and raises no unresolved-reference error: the load completes and both
    // post_loads run.
    Bytes bytes = Stream()
                      .count(2)
                      .record(Holder::ID, 5, Stream().text("h").u32(9))
                      .record(Node::ID, 9, node_payload("n", 0, 0))
                      .bytes();
    ObjectDatabase loaded;
    load(bytes, loaded);
    EXPECT_EQ(static_cast<Holder*>(loaded[0])->blob, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"h+none", "n->null"}));
}

TEST_F(ObjectDatabaseTest, RestOfALongerPayloadIsSkipped)
{
    // The extra string is never read by Node::load. Loading must skip to the next record by its
    // payload size, so "second" still reads and its link to id 1 resolves.
    Stream padded = node_payload("first", 0, 1);
    padded.text("extra bytes the class does not read");
    Bytes bytes = Stream().count(2).record(Node::ID, 1, padded).record(Node::ID, 2, node_payload("second", 1, 2)).bytes();
    ObjectDatabase loaded;
    load(bytes, loaded);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1]->name(), "second");
    EXPECT_EQ(static_cast<Node*>(loaded[1])->link, loaded[0]);
}

TEST_F(ObjectDatabaseTest, BadStreamsFailWithTheirMessagesAndNoPostLoad)
{
    // kept is the database size after the throw. A record of unknown class or with an
    // already-registered id is not appended, while an unresolved reference is found only after
    // every record was appended.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
        std::size_t kept;  // objects appended before the failure
    };
    // Used by the missing-target case, where "b" refers to id 3 and no record registers it. The
    // archive name is appended to the map's own message.
    const std::string unresolved =
        "ReferenceMap::check_unresolved() The reference map contains unresolved references";
    // A payload size of 11 with only ten bytes left fails before the class reads anything. A class
    // reading past its own payload fails even when another record follows: "abc" has no NUL within
    // its three bytes. The Blob count 3 needs six bytes but gets four.
    const Case cases[] = {
        {"unknown class", Stream().count(2).record(Node::ID, 1, node_payload("a", 0, 0)).record(0xBAD, 2, Stream()).bytes(),
         "ObjectDatabase::load_content() unknown object type in archive 'stream'", 1},
        {"missing target", Stream().count(2).record(Node::ID, 1, node_payload("a", 0, 0)).record(Node::ID, 2, node_payload("b", 3, 0)).bytes(),
         unresolved + " in archive 'stream'", 2},
        {"duplicate id", Stream().count(2).record(Node::ID, 4, node_payload("a", 0, 0)).record(Node::ID, 4, node_payload("b", 0, 0)).bytes(),
         "ReferenceMap::register_ref() a reference is already registered with a different object in archive 'stream'", 1},
        {"payload past the end", Stream().count(1).u32(Node::ID).u32(1).u32(11).raw("a\0\0\0\0\0\0\0\0\0", 10).bytes(),
         "Attempt to grow archive beyond limits in archive 'stream'", 0},
        {"class reads past its payload", Stream().count(1).record(Node::ID, 1, Stream().text("a").u32(0)).bytes(),
         "Archive::checked_read() Attempt to read past end of archive 'stream'", 0},
        {"name without NUL in its payload", Stream().count(2).record(Node::ID, 1, Stream().raw("abc", 3)).record(Node::ID, 2, node_payload("b", 0, 0)).bytes(),
         "Archive::read_string() Unterminated string in archive 'stream'", 0},
        {"blob count beyond its payload", Stream().count(1).record(Blob::ID, 1, Stream().u32(3).raw("\1\0\2\0", 4)).bytes(),
         "Archive::read(std::vector<T>*) Invalid vector size in archive 'stream'", 0},
        {"negative count", Stream().count(-1).bytes(), "ObjectDatabase::load_content() Invalid object count -1 in 'stream'", 0},
        {"count of 2^31 - 1", Stream().count(0x7FFFFFFF).record(Node::ID, 1, node_payload("a", 0, 0)).bytes(),
         "ObjectDatabase::load_content() Invalid object count 2147483647 in 'stream'", 0},
        {"count of 2^31", Stream().u32(0x80000000u).bytes(),
         "ObjectDatabase::load_content() Invalid object count -2147483648 in 'stream'", 0},
        {"more records counted than there are", Stream().count(3).record(Node::ID, 1, node_payload("a", 0, 0)).bytes(),
         "ObjectDatabase::load_content() Invalid object count 3 in 'stream'", 0},
        {"empty archive", Bytes(), "Archive::checked_read() Attempt to read past end of archive 'stream'", 0},
    };
    // The count is rejected before any record is read, so kept is 0. This covers -1, 2^31 - 1 or 3
    // with only one record, and the u32 0x80000000, which reads back as the signed count
    // -2147483648.
    for (const Case& c : cases) {
        events.clear();
        ObjectDatabase loaded;
        EXPECT_EQ(error_message([&] { load(c.bytes, loaded); }), c.message) << c.what;
        EXPECT_EQ(loaded.size(), c.kept) << c.what;
        EXPECT_TRUE(events.empty()) << c.what;
    }
}

TEST_F(ObjectDatabaseTest, EveryTruncationOfAStreamFailsCleanly)
{
    ObjectDatabase database;
    fill_mixed(database);
    const Bytes whole = save(database);
    // Tries every prefix length from 0 up to one byte short of the whole stream, over both a fixed
    // and a growable archive.
    for (bool growable : {false, true}) {
        for (std::size_t length = 0; length < whole.size(); ++length) {
            Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            // The archive spans exactly the cut bytes, so any read beyond them must throw.
            Archive archive("cut", new test::VectorStore(&cut), 0, std::uint32_t(length), growable);
            ObjectDatabase loaded;
            events.clear();
            // Every failure names the archive: a player told of a damaged
            // file must learn which one.
            std::string message = "no exception";
            // Only std::runtime_error is caught here. Any other exception type fails the test
            // outright, so every failure path must throw that type.
            try {
                loaded.load_content(archive, nullptr);
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
            EXPECT_NE(message.find("'cut'"), std::string::npos)
                << message << "; " << length << " of " << whole.size() << (growable ? " growable" : "");
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST_F(ObjectDatabaseTest, GrowableStreamArchiveStillChecksPayloadLengths)
{
    // The header claims a 1000-byte payload but only ten bytes follow. Even a growable archive
    // must reject this instead of extending.
    Bytes bytes = Stream().count(1).u32(Node::ID).u32(1).u32(1000).raw("a\0\0\0\0\0\0\0\0\0", 10).bytes();
    Archive archive("growable", new test::VectorStore(&bytes), 0, std::uint32_t(bytes.size()), true);
    ObjectDatabase loaded;
    EXPECT_EQ(error_message([&] { loaded.load_content(archive, nullptr); }),
              "Attempt to grow archive beyond limits in archive 'growable'");
}

TEST_F(ObjectDatabaseTest, SecondStreamPostLoadsOnlyItsOwnObjects)
{
    // In first, "one" links to id 1, itself. In second, ids start again: "two" links to id 2,
    // which is "three".
    Bytes first = Stream().count(1).record(Node::ID, 1, node_payload("one", 1, 0)).bytes();
    Bytes second = Stream().count(2).record(Node::ID, 1, node_payload("two", 2, 0)).record(Node::ID, 2, node_payload("three", 0, 0)).bytes();
    ObjectDatabase loaded;
    load(first, loaded);
    events.clear();
    load(second, loaded);
    EXPECT_EQ(events, (std::vector<std::string>{"two->three", "three->null"}));
    ASSERT_EQ(loaded.size(), 3u);
    // loaded[0] keeps its self link, and events lists only the second stream's objects.
    EXPECT_EQ(static_cast<Node*>(loaded[0])->link, loaded[0]) << "ids of one stream do not reach another";
}

TEST_F(ObjectDatabaseTest, ReferenceOutsideTheDatabaseSavesAnIdThatDoesNotLoad)
{
    // outside lives on the stack and is never appended. Save gives it id 2, since it is first met
    // in inside's payload, but writes no record for it, so on load that id stays unresolved.
    Node outside;
    outside.set_name("outside");
    ObjectDatabase database;
    add<Node>(database, "inside")->link = &outside;
    Bytes bytes = save(database);
    ObjectDatabase loaded;
    EXPECT_EQ(error_message([&] { load(bytes, loaded); }),
              "ReferenceMap::check_unresolved() The reference map contains unresolved references in archive 'stream'");
    ASSERT_EQ(loaded.size(), 1u);
    // The object stays appended and its link stays null, because check_unresolved discards pending
    // patchers without applying them.
    EXPECT_EQ(static_cast<Node*>(loaded[0])->link, nullptr);
}

TEST_F(ObjectDatabaseTest, SaveNeedsAGrowableArchive)
{
    ObjectDatabase database;
    add<Node>(database, "n");
    // This Node stream needs only 4 + 12 + 10 = 26 bytes, well under 64, yet saving through
    // reader's archive (named "memory") still fails with the grow error.
    Bytes bytes(64);
    EXPECT_EQ(error_message([&] { database.save_content(*reader(bytes), nullptr); }),
              "Attempt to grow archive beyond limits in archive 'memory'");
}

// Records the meter's fraction at every update.
class RecordingManager : public vlx::ProgressManager {
public:
    // meter is set only after the ProgressMeter exists and cleared before it goes away, so updates
    // outside that window are not sampled.
    void update() override
    {
        ProgressManager::update();
        if (meter)
            values.push_back(meter->fraction());
    }
    vlx::ProgressMeter* meter = nullptr;
    std::vector<float> values;
};

TEST_F(ObjectDatabaseTest, MeterRunsThroughReadingThenPostLoading)
{
    struct Case {
        Bytes bytes;
        std::vector<float> values;
    };
    // With a count of 0 the meter goes straight from 0 to 1. With two records it shows two zeros,
    // then each of the two reads and two post_loads adds 1 / 4, giving 0.25, 0.5, 0.75 and 1.0.
    const Case cases[] = {
        {Stream().count(0).bytes(), {0.0f, 1.0f}},
        {Stream().count(2).record(Node::ID, 1, node_payload("a", 0, 0)).record(Node::ID, 2, node_payload("b", 0, 0)).bytes(),
         {0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
    };
    for (const Case& c : cases) {
        RecordingManager manager;
        manager.begin();
        vlx::ProgressMeter meter(&manager, 1.0f);
        manager.meter = &meter;
        ObjectDatabase loaded;
        Bytes bytes = c.bytes;
        loaded.load_content(*reader(bytes), &meter);
        EXPECT_EQ(manager.values, c.values);
        manager.meter = nullptr;
    }
}

TEST_F(ObjectDatabaseTest, FactoryKeepsTheFirstCreator)
{
    auto& factory = vlx::ObjectFactory::instance();
    // SetUp already registered Node, so this second registration is ignored and create still makes
    // a Node. create returns null for an unknown id and for one that was unregistered.
    factory.register_class(Node::ID, vlx::create_object<Blob>);
    std::unique_ptr<PersistentObject> made(factory.create(Node::ID));
    EXPECT_NE(dynamic_cast<Node*>(made.get()), nullptr);
    EXPECT_EQ(factory.create(0x0BADC0DE), nullptr);
    factory.unregister_class(Node::ID);
    EXPECT_EQ(factory.create(Node::ID), nullptr);
}

TEST(ReferenceMapTest, IdsCountUpPerSaveInOrderOfFirstUse)
{
    Node a, b;
    ReferenceMap map;
    // Null maps to 0. Objects get 1, 2, ... in order of first asking, a repeated object gets its
    // first id back, and a new map starts again at 1.
    EXPECT_EQ(map.id_of(nullptr), 0u);
    EXPECT_EQ(map.id_of(&b), 1u);
    EXPECT_EQ(map.id_of(&a), 2u);
    EXPECT_EQ(map.id_of(&b), 1u);
    ReferenceMap next;
    EXPECT_EQ(next.id_of(&a), 1u);
}

TEST(ReferenceMapTest, PatchersApplyInOrderAndPendingOnesAreCounted)
{
    Node a, b;
    Node* first = nullptr;
    Node* second = nullptr;
    Node* third = nullptr;
    ReferenceMap map;
    // Patchers wait on an id: registering 7 below applies both waiting patchers at once.
    map.add_patcher(7, new vlx::reference_patcher<Node>(&first));
    map.add_patcher(7, new vlx::reference_patcher<Node>(&second));
    map.add_patcher(8, new vlx::reference_patcher<Node>(&third));
    map.register_ref(7, &a);
    EXPECT_EQ(first, &a);
    EXPECT_EQ(second, &a);
    map.register_ref(7, &a);  // the same object again is fine
    map.add_patcher(7, new vlx::reference_patcher<Node>(&third));
    EXPECT_EQ(third, &a) << "a patcher for a registered id applies at once";
    third = nullptr;
    // Registering a different object under an id that is already bound throws.
    EXPECT_THROW(map.register_ref(7, &b), std::runtime_error);
    map.add_patcher(9, new vlx::reference_patcher<Node>(&third));
    // Two patchers are still pending, for 8 and 9. check_unresolved counts and discards them
    // without applying, so a second call returns 0 and third stays null.
    EXPECT_EQ(map.check_unresolved(), 2u);
    EXPECT_EQ(map.check_unresolved(), 0u);
    EXPECT_EQ(third, nullptr);
}

class ObjectStreamFileTest : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Only Node is registered, the one class these file tests write.
        vlx::ObjectFactory::instance().register_class(Node::ID, vlx::create_object<Node>);
    }
    void TearDown() override
    {
        vlx::ObjectFactory::instance().unregister_class(Node::ID);
        GameFixture::TearDown();
    }
};

TEST_F(ObjectStreamFileTest, SavedFileLoadsThroughTheLocator)
{
    {
        ObjectDatabase database;
        auto* node = new Node();
        node->set_name("root");
        node->link = node;
        database.append(node);
        // Written in its own scope, so the archive and its file store are destroyed before the
        // locator opens the same file.
        Archive archive("scene.vexlor",
                        new vlx::FileDataStore("scene.vexlor", vlx::FILE_CREATE_OR_OPEN, vlx::FILE_ACCESS_WRITE, 0), 0,
                        0, true);
        database.save_content(archive, nullptr);
    }
    // The self link must survive the trip through a real file found by name.
    std::unique_ptr<Archive> archive = vlx::FileArchiveLocator().find("scene.vexlor");
    ASSERT_NE(archive, nullptr);
    ObjectDatabase loaded;
    loaded.load_content(*archive, nullptr);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(static_cast<Node*>(loaded[0])->link, loaded[0]);
}

// A stream file cut short, or with a class the factory does not know, as a
// track folder holds it: the error, whatever part of the load finds the
// damage, names the file by its path below the data directory, and keeps
// the type callers catch.
TEST_F(ObjectStreamFileTest, DamagedFileErrorsNameItsPath)
{
    // The damaged files are every proper prefix of this valid two-record stream, plus one record
    // of unknown class.
    const Bytes whole = Stream()
                            .count(2)
                            .record(Node::ID, 1, node_payload("first", 2, 0))
                            .record(Node::ID, 2, node_payload("second", 1, 0))
                            .bytes();
    const Bytes unknown = Stream().count(1).record(0xBAD, 1, Stream()).bytes();
    std::vector<Bytes> damaged = {unknown};
    for (std::size_t length = 0; length < whole.size(); ++length)
        damaged.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(length));
    test::make_dirs(data("Tracks/Sky_Town"));
    const std::string file = data("Tracks/Sky_Town/Sky_Town.vexlor");
    for (const Bytes& bytes : damaged) {
        SCOPED_TRACE(bytes == unknown ? std::string("unknown class") : std::to_string(bytes.size()) + " bytes");
        test::write_file(file, std::string(bytes.begin(), bytes.end()));
        // The locator gets a backslash directory and a name with a space, yet the test expects it
        // to find Sky_Town.vexlor under Tracks/Sky_Town.
        std::unique_ptr<Archive> archive = vlx::FileArchiveLocator("Tracks\\Sky_Town").find("Sky Town.vexlor");
        ASSERT_NE(archive, nullptr);
        ObjectDatabase loaded;
        try {
            loaded.load_content(*archive, nullptr);
            ADD_FAILURE() << "a damaged stream loaded";
        } catch (const std::runtime_error& error) {
            // The message must quote the file's canonical absolute path, not the name passed to
            // find.
            const std::string named = "'" + std::filesystem::canonical(file).string() + "'";
            EXPECT_NE(std::string(error.what()).find(named), std::string::npos) << error.what();
        }
    }
}

}  // namespace
