/*
 * Serializes the bag's entries, in the order they were first written, into a little-endian block,
 * and parses such blocks back. Contents writes the magic, a count, and for each entry a name and a
 * tagged value. FromContents walks the same layout through Reader, which refuses any read past the
 * end. It rejects duplicate names, unknown type tags, strings over the caller's limit and trailing
 * bytes. WriteProperty and ReadProperty search the vector linearly by name.
 */
#include "platform/PropertyBag.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace folvane {

namespace {

// The fourth byte is the format number; FromContents compares all four bytes, so a block with
// another format number is refused as not a property bag.
constexpr char kMagic[4] = {'F', 'P', 'B', 1};
constexpr std::uint8_t kTypeInteger = 2;
constexpr std::uint8_t kTypeLong = 3;
constexpr std::uint8_t kTypeString = 8;
constexpr std::uint8_t kTypeByte = 17;
// name length, empty name, type byte, smallest value (one byte)
constexpr qsizetype kSmallestEntry = 2 + 0 + 1 + 1;

// Appends the low `bytes` bytes of v, least significant first: v = 0x0102 with 2 bytes appends
// 0x02, then 0x01.
void putLE(QByteArray &out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

/// Reads forward through a block; every read checks the bytes left first.
class Reader {
public:
    explicit Reader(const QByteArray &b) : data_(b) {}
    qsizetype left() const { return data_.size() - pos_; }
    // Points p into the block and advances; a negative or too large n returns false with the
    // position unchanged, so a failed read consumes nothing.
    bool take(qsizetype n, const char *&p)
    {
        if (n < 0 || n > left())
            return false;
        p = data_.constData() + pos_;
        pos_ += n;
        return true;
    }
    // Assembles a little-endian unsigned value of 1, 2 or 4 bytes: the bytes 0x34, 0x12 give
    // 0x1234.
    bool uint(int bytes, std::uint32_t &v)
    {
        const char *p = nullptr;
        if (!take(bytes, p))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
        return true;
    }

private:
    const QByteArray &data_;
    qsizetype pos_ = 0;
};

}  // namespace

void PropertyBag::WriteProperty(const QString &name, const Value &value)
{
    // Replacing in place keeps the position of the name's first write, so rewriting a value does
    // not move it in Entries().
    for (auto &e : entries_) {
        if (e.name == name) {
            e.value = value;
            return;
        }
    }
    entries_.push_back({name, value});
}

PropertyBag::Value PropertyBag::ReadProperty(const QString &name) const
{
    for (const auto &e : entries_)
        if (e.name == name)
            return e.value;
    return std::monostate{};
}

QByteArray PropertyBag::Contents() const
{
    QByteArray out(kMagic, sizeof kMagic);
    putLE(out, static_cast<std::uint32_t>(entries_.size()), 4);
    for (const auto &e : entries_) {
        const QByteArray name = e.name.toUtf8();
        // The name length is stored in 16 bits, so a UTF-8 name over 65535 bytes throws rather
        // than being truncated.
        if (name.size() > std::numeric_limits<std::uint16_t>::max())
            throw std::length_error("property name too long");
        putLE(out, static_cast<std::uint32_t>(name.size()), 2);
        out.append(name);
        std::visit(
            [&out](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray text = v.toUtf8();
                    out.append(static_cast<char>(kTypeString));
                    putLE(out, static_cast<std::uint32_t>(text.size()), 4);
                    out.append(text);
                } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                    out.append(static_cast<char>(kTypeByte));
                    putLE(out, v, 1);
                } else if constexpr (std::is_same_v<T, std::int16_t>) {
                    out.append(static_cast<char>(kTypeInteger));
                    putLE(out, static_cast<std::uint16_t>(v), 2);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    out.append(static_cast<char>(kTypeLong));
                    putLE(out, static_cast<std::uint32_t>(v), 4);
                } else {
                    // Reached only for monostate, which has no type byte, so Contents throws
                    // rather than write the entry.
                    throw std::invalid_argument("an empty value cannot be stored");
                }
            },
            e.value);
    }
    return out;
}

Expected<PropertyBag> PropertyBag::FromContents(const QByteArray &block, std::uint32_t maxStringBytes)
{
    Reader r(block);
    const char *p = nullptr;
    if (!r.take(sizeof kMagic, p) || !std::equal(p, p + sizeof kMagic, kMagic))
        return Outcome::Failed(QStringLiteral("not a property bag"));
    std::uint32_t count = 0;
    if (!r.uint(4, count))
        return Outcome::Failed(QStringLiteral("entry count missing"));
    // A count that the remaining bytes cannot hold is rejected before anything is reserved.
    if (count > static_cast<std::uint64_t>(r.left() / kSmallestEntry))
        return Outcome::Failed(QStringLiteral("entry count %1 larger than the block").arg(count));

    PropertyBag bag;
    // Reserving is bounded here: count was checked against left() / 4 above, so 100 remaining
    // bytes allow at most 25 entries.
    bag.entries_.reserve(count);
    QSet<QString> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nameLen = 0;
        if (!r.uint(2, nameLen) || !r.take(nameLen, p))
            return Outcome::Failed(QStringLiteral("entry %1: name past the end of the block").arg(i));
        const QString name = QString::fromUtf8(p, nameLen);
        // ReadProperty and WriteProperty act on the first match only, so a block that repeats a
        // name is refused outright.
        if (seen.contains(name))
            return Outcome::Failed(QStringLiteral("entry %1: name %2 stored twice").arg(i).arg(name));
        seen.insert(name);

        // From here on the failure names the key, for whoever mends the file.
        const QString entry = QStringLiteral("entry %1 (%2)").arg(i).arg(name);
        std::uint32_t type = 0;
        std::uint32_t v = 0;
        if (!r.uint(1, type))
            return Outcome::Failed(QStringLiteral("%1: type past the end of the block").arg(entry));
        Value value;
        bool ok = true;
        switch (type) {
        case kTypeByte:
            ok = r.uint(1, v);
            value = static_cast<std::uint8_t>(v);
            break;
        case kTypeInteger:
            ok = r.uint(2, v);
            // Going through uint16_t first restores the sign: the stored bytes 0xFF 0xFF become
            // -1.
            value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
            break;
        case kTypeLong:
            ok = r.uint(4, v);
            value = static_cast<std::int32_t>(v);
            break;
        case kTypeString:
            ok = r.uint(4, v);
            // The limit is checked before take, so an oversized string is reported as too long
            // even when the block also lacks its bytes.
            if (ok && v > maxStringBytes)
                return Outcome::Failed(
                    QStringLiteral("%1: a string of %2 bytes, longer than the %3 allowed").arg(entry).arg(v).arg(maxStringBytes));
            ok = ok && r.take(static_cast<qsizetype>(v), p);
            if (ok)
                value = QString::fromUtf8(p, static_cast<qsizetype>(v));
            break;
        default:
            return Outcome::Failed(QStringLiteral("%1: unknown type %2").arg(entry).arg(type));
        }
        if (!ok)
            return Outcome::Failed(QStringLiteral("%1: value past the end of the block").arg(entry));
        bag.entries_.push_back({name, std::move(value)});
    }
    // Every byte must belong to an entry: extra data after the last entry fails the whole block
    // even though every entry parsed.
    if (r.left() != 0)
        return Outcome::Failed(QStringLiteral("%1 stray bytes after the last entry").arg(r.left()));
    return bag;
}

}  // namespace folvane
