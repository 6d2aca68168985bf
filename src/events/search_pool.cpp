/*
 * Collects typed search tasks, each holding the evaluators one event search needs, and runs them
 * over one time window. All events found are merged into a single list ordered by Julian date. The
 * add methods check the evaluators and radii before storing a task. Station and ingress searches
 * yield bare root times, while occultation searches yield each event's middle time with its
 * minimum separation.
 */
#include "events/search_pool.hpp"

#include <algorithm>
#include <utility>

#include "events/evaluator_geometry.hpp"
#include "events/longitude_searches.hpp"
#include "events/occultations.hpp"
#include "numerics/require_present.hpp"

namespace orvix::native {

namespace {

// Each root becomes a result with its label and 0.0 in the field that holds the separation for
// occultations.
void append_roots(std::vector<SearchResult>& results, EventType kind, const char* description,
                  const std::vector<double>& roots) {
    for (const double jd : roots) {
        results.push_back(SearchResult{kind, jd, description, 0.0});
    }
}

}  // namespace

void SearchPool::add_station_task(std::shared_ptr<IEvaluator> target, std::shared_ptr<IEvaluator> reference) {
    require_present(target, "SearchPool.add_station_task requires a target evaluator");
    require_present(reference, "SearchPool.add_station_task requires a reference evaluator");
    // Station and ingress tasks leave target2 null and use the reference slot for the second
    // evaluator.
    tasks_.push_back(SearchTask{EventType::STATION, std::move(target), nullptr, std::move(reference), 0.0, 0.0});
}

void SearchPool::add_ingress_task(std::shared_ptr<IEvaluator> target, std::shared_ptr<IEvaluator> reference) {
    require_present(target, "SearchPool.add_ingress_task requires a target evaluator");
    require_present(reference, "SearchPool.add_ingress_task requires a reference evaluator");
    tasks_.push_back(SearchTask{EventType::INGRESS, std::move(target), nullptr, std::move(reference), 0.0, 0.0});
}

void SearchPool::add_occultation_task(std::shared_ptr<IEvaluator> target1, double r1_km,
                                      std::shared_ptr<IEvaluator> target2, double r2_km,
                                      std::shared_ptr<IEvaluator> observer) {
    require_present(target1, "SearchPool.add_occultation_task requires a target1 evaluator");
    require_present(target2, "SearchPool.add_occultation_task requires a target2 evaluator");
    require_present(observer, "SearchPool.add_occultation_task requires an observer evaluator");
    require_finite(r1_km, "r1_km");
    require_finite(r2_km, "r2_km");
    // The observer travels in the reference slot, and run_search_tasks passes task.reference as
    // the observer.
    tasks_.push_back(SearchTask{EventType::OCCULTATION, std::move(target1), std::move(target2), std::move(observer),
                                r1_km, r2_km});
}

// a, b and dt go unchanged to every search. An exception from any search propagates, and no
// results are returned.
std::vector<SearchResult> run_search_tasks(const std::vector<SearchTask>& tasks, double a, double b, double dt) {
    std::vector<SearchResult> results;
    for (const SearchTask& task : tasks) {
        switch (task.kind) {
            case EventType::STATION:
                append_roots(results, EventType::STATION, "STATION",
                             find_stations(*task.target, *task.reference, a, b, dt));
                break;
            case EventType::INGRESS:
                append_roots(results, EventType::INGRESS, "INGRESS",
                             find_ingresses(*task.target, *task.reference, a, b, dt));
                break;
            case EventType::OCCULTATION:
                for (const OccultationEvent& event : find_occultations_core(
                         *task.target, task.r1_km, *task.target2, task.r2_km, *task.reference, a, b, dt)) {
                    results.push_back(SearchResult{EventType::OCCULTATION, event.t_mid, "OCCULTATION",
                                                   event.separation_min});
                }
                break;
        }
    }
    // stable_sort keeps results at equal times in task order, then in the order each search
    // produced them.
    std::stable_sort(results.begin(), results.end(),
                     [](const SearchResult& x, const SearchResult& y) { return x.jd < y.jd; });
    return results;
}

}  // namespace orvix::native
