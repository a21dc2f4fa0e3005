/*
 * Keeps an ordered, growable array of untyped pointers and tears objects down in two steps:
 * destroy calls shutDown while the object is still whole, then deletes it. A collection gives up
 * its items in shutDown, since its destructor frees only the pointer array. Insertions grow that
 * array through setLimit, and a bad index or an overflow goes through error, which ends the
 * program.
 */
#include <tvision/objects.h>

#include <tvision/libraryreports.h>

#include <cstdio>
#include <cstring>

TObject::~TObject() = default;

void TObject::destroy(TObject *o)
{
    if (o != nullptr) {
        o->shutDown();
        delete o;
    }
}

void TObject::shutDown() {}

TNSCollection::TNSCollection(ccIndex aLimit, ccIndex aDelta)
    : items(nullptr), count(0), limit(0), delta(aDelta), shouldDelete(True)
{
    setLimit(aLimit);
}

TNSCollection::~TNSCollection()
{
    delete[] items;
}

void TNSCollection::shutDown()
{
    // Emptying must come first: setLimit never goes below count, so setLimit(0) releases the array
    // only once count is 0.
    if (shouldDelete)
        freeAll();
    else
        removeAll();
    setLimit(0);
    TObject::shutDown();
}

void *TNSCollection::at(ccIndex index)
{
    if (index < 0 || index >= count) {
        error(coIndexError, index);
        return nullptr;
    }
    return items[index];
}

ccIndex TNSCollection::indexOf(void *item)
{
    for (ccIndex i = 0; i < count; ++i)
        if (items[i] == item)
            return i;
    error(coIndexError, 0);
    return ccNotFound;
}

void TNSCollection::atFree(ccIndex index)
{
    void *item = at(index);
    atRemove(index);
    freeItem(item);
}

void TNSCollection::atRemove(ccIndex index)
{
    if (index < 0 || index >= count) {
        error(coIndexError, index);
        return;
    }
    // Lowering count first makes it fit the shift: with 5 items and index 1, count becomes 4 and 3
    // pointers move down.
    --count;
    std::memmove(items + index, items + index + 1, size_t(count - index) * sizeof(void *));
}

void TNSCollection::remove(void *item)
{
    atRemove(indexOf(item));
}

void TNSCollection::removeAll()
{
    // Only count is reset: the items stay alive and the array keeps its size.
    count = 0;
}

void TNSCollection::free(void *item)
{
    remove(item);
    freeItem(item);
}

void TNSCollection::freeAll()
{
    for (ccIndex i = 0; i < count; ++i)
        freeItem(items[i]);
    count = 0;
}

void TNSCollection::atInsert(ccIndex index, void *item)
{
    if (index < 0 || index > count) {
        error(coIndexError, index);
        return;
    }
    if (count == limit) {
        // A delta of 0 cannot grow the array; writing on would overrun it.
        if (delta <= 0 || count > maxCollectionSize - delta) {
            error(coOverflow, index);
            return;
        }
        // With limit 10 and delta 5, the eleventh item raises the limit to 15.
        setLimit(count + delta);
    }
    std::memmove(items + index + 1, items + index, size_t(count - index) * sizeof(void *));
    ++count;
    items[index] = item;
}

void TNSCollection::atPut(ccIndex index, void *item)
{
    if (index < 0 || index >= count) {
        error(coIndexError, index);
        return;
    }
    items[index] = item;
}

ccIndex TNSCollection::insert(void *item)
{
    ccIndex loc = count;
    atInsert(count, item);
    return loc;
}

void TNSCollection::error(ccIndex code, ccIndex)
{
    // abort need not flush stdio buffers, so pending output is written out before the fault is
    // reported.
    std::fflush(stdout);
    tvreport::collectionFault(code == coOverflow ? TCollectionFault::overflow
                                                 : TCollectionFault::index);
}

void *TNSCollection::firstThat(bool (*test)(void *, void *), void *arg)
{
    for (ccIndex i = 0; i < count; ++i)
        if (test(items[i], arg))
            return items[i];
    return nullptr;
}

void *TNSCollection::lastThat(bool (*test)(void *, void *), void *arg)
{
    for (ccIndex i = count; i > 0; --i)
        if (test(items[i - 1], arg))
            return items[i - 1];
    return nullptr;
}

void TNSCollection::forEach(void (*action)(void *, void *), void *arg)
{
    for (ccIndex i = 0; i < count; ++i)
        action(items[i], arg);
}

void TNSCollection::pack()
{
    // Packs in place and keeps the order: kept never passes i, so no unread slot is overwritten.
    // Items a, null, b become a, b with count 2.
    ccIndex kept = 0;
    for (ccIndex i = 0; i < count; ++i)
        if (items[i] != nullptr)
            items[kept++] = items[i];
    count = kept;
}

void TNSCollection::setLimit(ccIndex aLimit)
{
    // A limit below count would cut off live items, so it is raised to count.
    if (aLimit < count)
        aLimit = count;
    if (aLimit > maxCollectionSize)
        aLimit = maxCollectionSize;
    if (aLimit == limit)
        return;
    void **grown = nullptr;
    if (aLimit > 0) {
        grown = new void *[size_t(aLimit)];
        if (count > 0)
            std::memcpy(grown, items, size_t(count) * sizeof(void *));
    }
    delete[] items;
    items = grown;
    limit = aLimit;
}

void TNSCollection::freeItem(void *item)
{
    // Frees the item as a char array, which suits strings from newStr; no destructor of the item
    // runs.
    delete[] static_cast<char *>(item);
}

char *newStr(const char *s)
{
    if (s == nullptr)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char *copy = new char[n];
    std::memcpy(copy, s, n);
    return copy;
}
