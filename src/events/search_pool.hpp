// A list of station, ingress and occultation searches over different
// evaluators, run together over one interval and step into one list of
// results ordered by epoch.
#pragma once

#include <memory>
#include <vector>

#include "ephemeris/evaluator.hpp"
#include "events/search_records.hpp"

namespace orvix::native {

struct SearchTask {
    EventType kind = EventType::STATION;
    std::shared_ptr<IEvaluator> target;     // the moving body; the first body of an occultation
    std::shared_ptr<IEvaluator> target2;    // the second body of an occultation, else empty
    std::shared_ptr<IEvaluator> reference;  // the observer
    double r1_km = 0.0;                     // occultation radii, else 0
    double r2_km = 0.0;
};

class SearchPool {
public:
    // The add methods refuse an empty evaluator (std::invalid_argument) and
    // an occultation radius that is not finite, so no task can fail on them later.
    void add_station_task(std::shared_ptr<IEvaluator> target, std::shared_ptr<IEvaluator> reference);
    void add_ingress_task(std::shared_ptr<IEvaluator> target, std::shared_ptr<IEvaluator> reference);
    void add_occultation_task(std::shared_ptr<IEvaluator> target1, double r1_km,
                              std::shared_ptr<IEvaluator> target2, double r2_km,
                              std::shared_ptr<IEvaluator> observer);

    const std::vector<SearchTask>& tasks() const { return tasks_; }

private:
    std::vector<SearchTask> tasks_;
};

// Runs the tasks in order over [a, b] with step dt (through find_stations,
// find_ingresses and find_occultations_core) and returns every result sorted by jd, equal
// epochs in task order. The first failure of any task ends the run and
// discards all results.
std::vector<SearchResult> run_search_tasks(const std::vector<SearchTask>& tasks, double a, double b, double dt);

}  // namespace orvix::native
