// Result records of the event searches, copied into Python objects.
#pragma once

#include <cstdint>
#include <string>

namespace orvix::native {

enum class EventType : std::int32_t { STATION = 0, INGRESS = 1, OCCULTATION = 2 };

// One result of the search pool.
struct SearchResult {
    EventType type = EventType::STATION;
    double jd = 0.0;           // event epoch, in the evaluators' time scale
    std::string description;   // "STATION", "INGRESS" or "OCCULTATION"
    double value = 0.0;        // 0 for stations and ingresses, minimum separation (deg) for occultations
};

// One solar or lunar eclipse.
struct Event {
    std::string type;          // "Solar Eclipse" or "Lunar Eclipse"
    double t_mid = 0.0;        // greatest eclipse
    double t_start = 0.0;      // contact before t_mid (t_mid when none was bracketed)
    double t_end = 0.0;        // contact after t_mid (t_mid when none was bracketed)
    double value = 0.0;        // separation at t_mid, degrees
    std::string description;   // left empty by the searches
};

// One occultation of a body by another.
struct OccultationEvent {
    double t_mid = 0.0;           // minimum separation
    double separation_min = 0.0;  // separation at t_mid, degrees
    double t_start = 0.0;         // contacts (t_mid when not bracketed)
    double t_end = 0.0;
    bool is_total = false;        // separation below the difference of the apparent radii
};

}  // namespace orvix::native
