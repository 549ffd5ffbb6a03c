#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/LivenessScan.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace ManagedTests;

// What the scan reported; filled while the world is stopped, so its room is
// taken before.
struct Reports
{
    Reports()
    {
        objects.reserve(64);
        batchSizes.reserve(64);
        hooks.reserve(4);
    }

    std::vector<System::Object*> objects;
    std::vector<int32_t> batchSizes;
    std::vector<int> hooks;
};

Reports* s_Reports = nullptr;

void Collect(System::Object** objects, int32_t count, void* userData)
{
    Reports* reports = static_cast<Reports*>(userData);
    reports->objects.insert(reports->objects.end(), objects, objects + count);
    reports->batchSizes.push_back(count);
}

void BeforeStop()
{
    s_Reports->hooks.push_back(1);
}

void AfterStart()
{
    s_Reports->hooks.push_back(2);
}

template <class T> T* New()
{
    return static_cast<T*>(T::s_Class.New());
}

Asset* NewAsset(int32_t id)
{
    Asset* asset = New<Asset>();
    asset->id = id;
    return asset;
}

std::vector<int32_t> IdsOf(const std::vector<System::Object*>& objects)
{
    std::vector<int32_t> ids;
    for (System::Object* object : objects)
        ids.push_back(static_cast<Asset*>(object)->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace

TEST(ManagedLivenessScan, ReportsEveryReachableObjectOnceInBoundedBatches)
{
    Node* root = New<Node>();
    Node* second = New<Node>();
    Node* third = New<Node>();
    root->next = second;
    second->next = NewAsset(1);
    // An array of references, holding the same asset again.
    second->items = Nakri::Array<System::Object*>::New(3);
    second->items->GetData()[0] = second->next;
    second->items->GetData()[1] = third;
    // An array of inline structs.
    third->tagged = Nakri::Array<Tagged>::New(2);
    third->tagged->GetData()[1] = Tagged{7, NewAsset(2)};
    // A struct inside a struct inside the object.
    root->pair.second.target = NewAsset(3);
    // Members the registration leaves out: read conservatively.
    root->unregistered = NewAsset(4);
    root->helpers.push_back(NewAsset(5));
    // A subclass of the filter class, and a class no image registered.
    second->items->GetData()[2] = New<SpecialAsset>();
    static_cast<Asset*>(second->items->GetData()[2])->id = 6;
    Holder* holder = New<Holder>();
    holder->target = NewAsset(8);
    third->next = holder;
    Node* cycle = New<Node>();
    cycle->next = root; // back to the start
    cycle->unregistered = cycle;
    holder->target = NewAsset(8);
    third->items = Nakri::Array<System::Object*>::New(1);
    third->items->GetData()[0] = cycle;
    Asset* unreachable = NewAsset(99);

    Reports reports;
    s_Reports = &reports;
    {
        auto scan = Nakri::LivenessScan::Begin(&Asset::s_Class, 2, &Collect, &reports, &BeforeStop, &AfterStart);
        ASSERT_NE(scan, nullptr);
        scan->ScanFromObject(root);
        scan->ScanFromObject(root); // a second root already seen adds nothing
        scan->End();
    }
    s_Reports = nullptr;

    EXPECT_EQ(IdsOf(reports.objects), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8}));
    for (int32_t size : reports.batchSizes)
        EXPECT_LE(size, 2);
    EXPECT_EQ(reports.batchSizes.size(), 4u);
    EXPECT_EQ(reports.hooks, (std::vector<int>{1, 2}));
    EXPECT_EQ(unreachable->id, 99);
}

TEST(ManagedLivenessScan, ListsAndOtherFilterClasses)
{
    Node* root = New<Node>();
    root->list = New<TestList<Point*>>();
    root->list->items = Nakri::Array<Point*>::New(2);
    Point* point = New<Point>();
    root->list->items->GetData()[1] = point;
    root->list->size = 2;

    Reports reports;
    auto scan = Nakri::LivenessScan::Begin(&Point::s_Class, 10, &Collect, &reports, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    scan->ScanFromObject(root);
    scan->ScanFromObject(nullptr);
    scan.reset(); // ends the scan
    EXPECT_EQ(reports.objects, (std::vector<System::Object*>{point}));
}

TEST(ManagedLivenessScan, StaticFields)
{
    Node* held = New<Node>();
    held->next = NewAsset(11);
    Node::s_Root = held;
    Node::s_Tagged.target = NewAsset(12);

    Reports reports;
    auto scan = Nakri::LivenessScan::Begin(&Asset::s_Class, 1, &Collect, &reports, nullptr, nullptr);
    ASSERT_NE(scan, nullptr);
    scan->ScanFromStatics();
    scan->End();
    scan->ScanFromStatics(); // after the end: nothing
    Node::s_Root = nullptr;
    Node::s_Tagged = {};

    EXPECT_EQ(IdsOf(reports.objects), (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(reports.batchSizes, (std::vector<int32_t>{1, 1}));
}

// The scan stops every attached thread wherever it is, inside the heap's
// lock too: what the scanning thread allocates for itself it takes before.
TEST(ManagedLivenessScan, BeginsWhileAnotherAttachedThreadAllocates)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> attached{false};
    std::thread worker(
        [&]
        {
            attached = Nakri::AttachCurrentThread(Nakri::GetRootDomain()) != nullptr;
            while (!stop.load(std::memory_order_relaxed))
                std::make_unique<char[]>(64).reset();
        });
    while (!attached.load())
        std::this_thread::yield();

    Node* root = New<Node>();
    root->next = NewAsset(31);
    Reports reports;
    int scans = 0;
    for (; scans < 300; ++scans)
    {
        // Within the reserved room: the callback runs with the worker stopped,
        // maybe inside the heap's lock, so it must not allocate.
        reports.objects.clear();
        reports.batchSizes.clear();
        auto scan = Nakri::LivenessScan::Begin(&Asset::s_Class, 4, &Collect, &reports, nullptr, nullptr);
        ASSERT_NE(scan, nullptr);
        scan->ScanFromObject(root);
        scan->End();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(scans, 300);
    EXPECT_EQ(IdsOf(reports.objects), (std::vector<int32_t>{31}));
}

TEST(ManagedLivenessScan, RefusesAScanWithoutRoomOrCallback)
{
    ReportCapture reports;
    EXPECT_EQ(Nakri::LivenessScan::Begin(&Asset::s_Class, 0, &Collect, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Nakri::LivenessScan::Begin(&Asset::s_Class, 4, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(reports.HasError("maximum count of at least 1"));
}
