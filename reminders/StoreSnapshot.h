#pragma once

#include <map>
#include <string>
#include <vector>

// The entries and the repeat rules exactly as the registry holds them (kEntriesKey and kRepeatsKey: every
// key, value name, type and byte, names outside the ANSI code page included), taken before a change of
// many values so that a change the registry refuses half-way can be undone: an import is all or nothing.
// The caller holds the settings lock from the snapshot to the end of the change.
class StoreSnapshot {
public:
    // Reads both trees; raises platform::ERegistryException when a key or its values cannot be read (then
    // nothing could be put back, and the change must not start).
    static StoreSnapshot take();

    // Puts both trees back as they were: keys made since are deleted, values made since are deleted,
    // values changed or deleted are written back, keys deleted are made again. Keys and values that are as
    // they were are not touched, so a key that refuses changes (and so was not changed) is no obstacle.
    // Raises platform::ERegistryException naming the first thing that could not be put back; it goes on
    // with the rest before it raises.
    void restore() const;

    struct Value {
        unsigned long type = 0;
        std::vector<unsigned char> data;
        bool operator==(const Value&) const = default;
    };
    // A key's values by exact name; an empty map for a key without values.
    using Key = std::map<std::wstring, Value>;
    // Every key below HKEY_LOCAL_MACHINE by its path, the two trees' top keys included when they exist.
    using Tree = std::map<std::wstring, Key>;

private:
    Tree m_keys;
};
