#pragma once
// What went wrong, as every layer tells it to the one above: which failure of the layer's own
// list (an enum of the layer), the errno where the system gave one, and the detail the message
// needs (a path, a host:port, a setting), in UTF-8. A report without a failure is a success.
// The layer that fails says only what happened; the program (app/) words it for the user.

#include <string>
#include <type_traits>
#include <utility>

template <class Kind>
requires std::is_enum_v<Kind>
class TReport
{
public:
    /// Nothing went wrong.
    TReport() = default;
    /// That failure, with the errno behind it (0: none) and its detail.
    TReport(Kind aKind, int anError = 0, std::string aDetail = {})
        : failed(true), what(aKind), errorNumber(anError), text(std::move(aDetail))
    {
    }

    /// Whether something went wrong.
    explicit operator bool() const { return failed; }
    bool ok() const { return !failed; }
    /// Which failure; Kind{} when nothing went wrong, so ask ok() first.
    Kind kind() const { return what; }
    /// The errno the system gave for it; 0 where it gave none.
    int error() const { return errorNumber; }
    /// What the message names besides the kind (UTF-8); empty where it names nothing.
    const std::string &detail() const { return text; }

    /// Whether this is a failure of that kind.
    bool operator==(Kind aKind) const { return failed && what == aKind; }
    bool operator==(const TReport &) const = default;

private:
    bool failed = false;
    Kind what{};
    int errorNumber = 0;
    std::string text;
};
