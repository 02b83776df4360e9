#include "base/bar_job.hpp"

#include "base/chars.hpp"
#include "base/run_error.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace barpic {

Value Value::number(double v, std::string text_form) {
    Value out;
    out.kind_ = Kind::number;
    out.number_ = v;
    out.text_ = std::move(text_form);
    return out;
}

Value Value::text(std::string s) {
    Value out;
    out.kind_ = Kind::text;
    out.text_ = std::move(s);
    return out;
}

double Value::text_to_number() const {
    if (kind_ == Kind::empty)
        return 0;
    // Text converts with blanks around the number allowed: " 40" is 40, as a quoted field may hold.
    std::string_view s = text_;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (auto n = parse_number(s))
        return *n;
    // Escaped, so that a quoted field holding a line end still gives a one-line diagnostic.
    const std::string head = escaped(std::string_view(text_).substr(0, 40), is_valid_utf8(text_)) +
                             (text_.size() > 40 ? "..." : "");
    throw RunError(Fault::type_mismatch, (origin.empty() ? std::string("value") : origin) + ": \"" +
                                             head + "\" is not a number");
}

std::optional<double> parse_number(std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t whole = digits();
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole + fraction == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    // from_chars rounds as strtod does; what it leaves (a range error, a form it reads
    // otherwise) strtod decides.
    const std::string_view unsigned_form = s.substr(s[0] == '+' ? 1 : 0);
    double read = 0;
    const auto [end, ec] =
        std::from_chars(unsigned_form.data(), unsigned_form.data() + unsigned_form.size(), read);
    if (ec == std::errc() && end == unsigned_form.data() + unsigned_form.size() &&
        std::isfinite(read))
        return read;
    // strtod follows the C locale, which barpic never changes, so "." is the decimal point.
    std::string copy(s);
    double v = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace barpic
