#pragma once
// TObject, TNSCollection and newStr.

#include <tvision/ttypes.h>

/// The root of the library's classes: objects that take part in the two-phase end
/// (shutDown, then delete) through destroy().
class TObject
{
public:
    TObject() = default;
    // Views and collections own what their pointers reach (subviews, buffers, items): a copy
    // would free it twice, so none can be made.
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject();
    /// Ends an object in two phases: shutDown(), then delete. A null pointer is skipped.
    static void destroy(TObject *o);
    virtual void shutDown();
};

/// A growable array of untyped pointers. When shouldDelete is set (the default),
/// shutDown frees every item it holds; freeing an item deletes it as a character array,
/// which is what string collections of newStr copies need.
class TNSCollection : public TObject
{
public:
    TNSCollection(ccIndex aLimit, ccIndex aDelta);
    ~TNSCollection() override;
    void shutDown() override;

    void *at(ccIndex index);
    virtual ccIndex indexOf(void *item);
    void atFree(ccIndex index);
    void atRemove(ccIndex index);
    void remove(void *item);
    void removeAll();
    void free(void *item);
    void freeAll();
    void atInsert(ccIndex index, void *item);
    void atPut(ccIndex index, void *item);
    virtual ccIndex insert(void *item);
    virtual void error(ccIndex code, ccIndex info);
    void *firstThat(bool (*test)(void *, void *), void *arg);
    void *lastThat(bool (*test)(void *, void *), void *arg);
    void forEach(void (*action)(void *, void *), void *arg);
    void pack();
    virtual void setLimit(ccIndex aLimit);
    ccIndex getCount() const { return count; }

    void **items;
    ccIndex count;
    ccIndex limit;
    ccIndex delta;
    Boolean shouldDelete;

private:
    virtual void freeItem(void *item);
};

/// A heap copy of s made with new[] (freed with delete[]); null for a null s.
/// An empty string gives a one-byte buffer, never null.
char *newStr(const char *s);
