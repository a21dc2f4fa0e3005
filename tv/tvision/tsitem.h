#pragma once
// TSItem: a chain of strings (the items of a cluster).

class TSItem
{
public:
    TSItem(const char *aValue, TSItem *aNext);
    ~TSItem();
    TSItem(const TSItem &) = delete;
    TSItem &operator=(const TSItem &) = delete;
    char *value;
    TSItem *next;
};
