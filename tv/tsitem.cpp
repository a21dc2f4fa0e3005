/*
 * Links strings into a list whose nodes free their own text, not the next node.
 */
#include <tvision/tsitem.h>

#include <tvision/objects.h>

TSItem::TSItem(const char *aValue, TSItem *aNext) : value(newStr(aValue)), next(aNext) {}

TSItem::~TSItem()
{
    delete[] value;
}
