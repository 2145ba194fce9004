#include "fuzz/mutator.hpp"

#include <algorithm>
#include <functional>
#include <iterator>

namespace hr::fuzz {

namespace {

// Numbers a range must refuse or hold at its very end.
const char* const kNumbers[] = {
    "0",
    "-1",
    "-0",
    "1e309",
    "-1e309",
    "1e308",
    "1e30",
    "-1e30",
    "2147483647",
    "2147483648",
    "-2147483649",
    "9223372036854775808",
    "4294967296",
    "0.5",
    "1e-320",
    "65536",
    "2049",
    "100000",
    "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
};

// Words the console knows, and some it must refuse.
const char* const kWords[] = {
    "frames",   "wait",           "press",       "down",       "up",           "store",
    "state",    "quit",           "ad",          "fill",       "on",           "off",
    "earn",     "close",          "drive",       "hitch",      "autopilot",    "teleport",
    "start",    "pickup",         "destination", "tap",        "key",          "Enter",
    "play_btn", "consent_accept", "Level_1",     "TotalCoins", "nan",          "inf",
    "-inf",     "1e309",          "\xff",        "\xc0\x80",   "\xed\xa0\x80", "",
};

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

std::pair<std::size_t, std::size_t> Mutator::number_at(const std::string& s,
                                                       std::size_t from) const {
    std::size_t b = from;
    while (b < s.size() && !(s[b] >= '0' && s[b] <= '9'))
        ++b;
    while (b > from && s[b - 1] == '-')
        --b;
    std::size_t e = b;
    while (e < s.size() && number_char(s[e]))
        ++e;
    return {b, e};
}

void Mutator::change(std::string& s, const std::vector<std::string>& corpus) {
    const std::size_t at = s.empty() ? 0 : pick(s.size() + 1);
    switch (pick(10)) {
        case 0:  // flip a bit
            if (!s.empty()) s[std::min(at, s.size() - 1)] ^= static_cast<char>(1 << pick(8));
            break;
        case 1:  // put in a byte: structure, a quote, a byte that is not UTF-8, anything
        {
            static const char kBytes[] = {'[', ']', '{', '}', '"', '\\', ',', ':', '\0', '\n'};
            const char b = pick(2) ? kBytes[pick(sizeof kBytes)] : static_cast<char>(pick(256));
            s.insert(at, 1, b);
            break;
        }
        case 2:  // drop a span
            if (at < s.size()) s.erase(at, 1 + pick(std::min<std::size_t>(s.size() - at, 64)));
            break;
        case 3:  // copy a span elsewhere: objects in objects, lists in lists
            if (!s.empty()) {
                const std::size_t from = pick(s.size());
                const std::string span = s.substr(from, 1 + pick(256));
                s.insert(at, span);
            }
            break;
        case 4:
        case 5:
        case 6: {  // swap a number for one a range must refuse
            const auto [b, e] = number_at(s, at < s.size() ? at : 0);
            if (b < e) s.replace(b, e - b, kNumbers[pick(std::size(kNumbers))]);
            break;
        }
        case 7: {  // nest a value deep
            const std::size_t depth = 1 + pick(300);
            const bool object = pick(2) != 0;
            std::string open, close;
            for (std::size_t i = 0; i < depth; ++i) {
                open += object ? "{\"a\": " : "[";
                close += object ? "}" : "]";
            }
            const auto [b, e] = number_at(s, at < s.size() ? at : 0);
            if (b < e) {
                s.insert(e, close);
                s.insert(b, open);
            }
            break;
        }
        case 8: {  // a word of the console, or a byte sequence that is not UTF-8
            s.insert(at, std::string(" ") + kWords[pick(std::size(kWords))]);
            break;
        }
        default: {  // splice with another entry
            const std::string& other = corpus[pick(corpus.size())];
            if (!other.empty()) {
                const std::size_t from = pick(other.size());
                s.insert(at, other.substr(from, 1 + pick(512)));
            }
            break;
        }
    }
}

void Mutator::change(nlohmann::json& doc, std::vector<std::string>& texts) {
    using nlohmann::json;
    std::vector<json*> values;
    std::vector<const std::string*> names;
    const std::function<void(json&)> gather = [&](json& v) {
        values.push_back(&v);
        if (v.is_string()) names.push_back(&v.get_ref<const std::string&>());
        if (v.is_structured()) {
            for (json& child : v)
                gather(child);
        }
    };
    gather(doc);
    json& v = *values[pick(values.size())];
    if (v.is_boolean()) {
        v = !v.get<bool>();
    } else if (v.is_number() && pick(2)) {
        // Near what it was, often still within its range: the values a check lets through.
        static const double kScales[] = {0.0, -1.0, 0.5, 2.0, 10.0, 1000.0};
        const double d = std::clamp(
            v.get<double>() * kScales[pick(std::size(kScales))] + (pick(2) ? 1 : 0), -1e15, 1e15);
        v = v.is_number_integer() ? json(static_cast<std::int64_t>(d)) : json(d);
    } else if (v.is_number() || v.is_null()) {
        // A marker the dumped text carries in place of the number: "\u0001<index>".
        texts.push_back(kNumbers[pick(std::size(kNumbers))]);
        v = "\u0001" + std::to_string(texts.size() - 1);
    } else if (v.is_string()) {
        const std::string other = names.empty() ? std::string() : *names[pick(names.size())];
        switch (pick(4)) {
            case 0:
                v = other;
                break;  // another name: a reference to something else
            case 1:
                v = "";
                break;
            case 2:
                v = std::string(1 + pick(5000), 'x');
                break;
            default:
                v = other + "/" + other;
                break;
        }
    } else if (v.is_array() && !v.empty()) {
        const std::size_t i = pick(v.size());
        switch (pick(3)) {
            case 0:
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), v[i]);
                break;
            case 1:
                v.erase(i);
                break;
            default: {
                json nested = v[i];
                for (std::size_t d = 1 + pick(100); d > 0; --d)
                    nested = json::array({nested});
                v[i] = std::move(nested);
            }
        }
    } else if (v.is_object() && !v.empty()) {
        auto it = v.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(pick(v.size())));
        if (pick(2)) {
            v.erase(it);
        } else {
            // The value of one key given to another key of the same object.
            auto to = v.begin();
            std::advance(to, static_cast<std::ptrdiff_t>(pick(v.size())));
            json copy = it.value();
            to.value() = std::move(copy);
        }
    }
}

std::string Mutator::next(const std::vector<std::string>& corpus) {
    std::string s = corpus[pick(corpus.size())];
    nlohmann::json doc = nlohmann::json::parse(s, nullptr, false);
    if (!doc.is_discarded() && doc.is_structured() && pick(4) != 0) {
        std::vector<std::string> texts;
        for (std::size_t n = 1 + pick(3); n > 0; --n)
            change(doc, texts);
        s = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Each marker, a string of its own in the text, becomes its number.
        for (std::size_t i = texts.size(); i-- > 0;) {
            const std::string marker = "\"\\u0001" + std::to_string(i) + "\"";
            for (std::size_t at; (at = s.find(marker)) != std::string::npos;)
                s.replace(at, marker.size(), texts[i]);
        }
        if (pick(4) == 0) change(s, corpus);  // and now and then a byte or two as well
        return s;
    }
    // Text that is not JSON (a console line): now and then as it is, so that a run of lines
    // gets somewhere (through the menus into a level) for the changed ones to meet.
    if (pick(3) == 0) return s;
    for (std::size_t n = 1 + pick(2); n > 0; --n)
        change(s, corpus);
    return s;
}

}  // namespace hr::fuzz
