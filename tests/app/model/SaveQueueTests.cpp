/*
 * Checks that SaveQueue runs its tasks singly, in order and away from the caller's thread, and
 * that both waiting and destroying the queue let submitted work finish.
 */
#include "app/model/SaveQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vellumor {
namespace {

TEST(SaveQueueTest, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    SaveQueue queue("app.vellumor.Vellumor.save");
    std::vector<int> order;  // only the queue's thread writes it
    std::atomic<int> running{0}, overlaps{0};
    std::thread::id worker;
    for (int i = 0; i < 50; ++i)
        queue.submit([&, i] {
            // fetch_add returns the count before adding, so anything but 0 means that another task
            // is still between here and the fetch_sub.
            if (running.fetch_add(1) != 0) ++overlaps;
            worker = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            order.push_back(i);
            running.fetch_sub(1);
        });
    // order and worker have no lock; they may be read here only because no task is left to write
    // them.
    queue.waitUntilEmpty();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SaveQueueTest, WaitingOnAnEmptyQueueReturnsAndDestructionFinishesThePendingWork) {
    std::atomic<int> done{0};
    {
        SaveQueue queue("q");
        queue.waitUntilEmpty();
        for (int i = 0; i < 5; ++i)
            queue.submit([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++done;
            });
    }
    EXPECT_EQ(done.load(), 5);
}

}  // namespace
}  // namespace vellumor
