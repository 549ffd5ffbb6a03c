/*
 * Uploads archived event blocks one at a time, each in as many requests as its events need. A
 * dispatch pass picks a block, SendBatch builds a request from its first events, and the answer
 * schedules Continue, which removes the delivered events and sends the next batch or finishes the
 * block. Failed uploads and pauses between runs of requests share one wait, which ResendWhenDue
 * checks on later passes and block closes. m_Current is the block being delivered, and
 * m_RetryMutex guards the wait, the retry delays and the scheduler pointer, which several threads
 * use. Initialize must come before Start, and Start before anything is sent.
 */
#include "Runtime/Network/CloudWebService/DataDispatcher.h"

#include "Runtime/Core/Containers/ChunkedStringBuilder.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Network/CloudWebService/CloudServiceClock.h"
#include "Runtime/Network/CloudWebService/CloudServiceEvent.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/Network/RestClient.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
// Looks at the first and last character only and does not parse. A text with a space or line feed
// around its braces does not qualify and is left out of batches.
bool IsDispatchedJsonObject(const core::string& text)
{
    return !text.empty() && text[0] == '{' && text[text.size() - 1] == '}';
}

void AppendQuotedKey(ChunkedStringBuilder& builder, const core::string& key)
{
    builder.Append('"');
    builder.Append(key);
    builder.Append("\":", 2);
}

// A JSON-object body up to its events array's "[": the header first when the
// block has one.
void AppendJsonObjectOpening(ChunkedStringBuilder& builder, const DispatchConfig& configuration,
                             const core::string& header)
{
    builder.Append('{');
    if (!header.empty())
    {
        AppendQuotedKey(builder, configuration.headerKey);
        // The header goes in unquoted because it is itself a JSON value.
        builder.Append(header);
        builder.Append(',');
    }
    AppendQuotedKey(builder, configuration.eventsKey);
    builder.Append('[');
}

// The text after the tag's first "|"; the whole tag when there is none.
core::string RawEndpointOfTag(const core::string& tag)
{
    const char* bar = static_cast<const char*>(std::memchr(tag.data(), '|', tag.size()));
    // A bar that ends the tag leaves no endpoint behind it and is treated like a missing bar.
    if (bar == nullptr || bar + 1 == tag.data() + tag.size())
        return tag;
    return core::string(bar + 1, static_cast<size_t>(tag.data() + tag.size() - bar - 1), kMemCloudService);
}
} // namespace

// The client is kept by address and must outlive the dispatcher.
DataDispatcher::DataDispatcher(IRestClient& client)
    : m_ArchiveFolder(kMemCloudService), m_WritingBlock(kMemCloudService), m_RetryDelays(kMemCloudService),
      m_Client(&client), m_ResponseSink(this), m_Body(kMemCloudService), m_Endpoint(kMemCloudService)
{
}

DataDispatcher::~DataDispatcher() = default;

// Works only from the uninitialised state. The buffer is borrowed, not copied, and has to stay
// valid for as long as blocks are loaded through it.
bool DataDispatcher::Initialize(const core::string& archiveFolder, char* buffer, size_t bufferSize,
                                ICloudJobScheduler* scheduler)
{
    if (GetState() != kStateUninitialized)
        return false;
    m_ArchiveFolder = archiveFolder;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    {
        ScopedLock lock(m_RetryMutex);
        m_Scheduler = scheduler;
    }
    m_Current = nullptr;
    m_OwnBlock.Reset();
    m_OwnBlock.SetFolder(archiveFolder);
    m_WritingBlock.clear();
    m_Client->SetDownloadListener(&m_ResponseSink);
    // Set last, once the fields a pass relies on are in place.
    m_State.store(kStateStopped, std::memory_order_release);
    return true;
}

bool DataDispatcher::Shutdown()
{
    // OnRequestDone holds the same lock from its state check to its scheduling, so once this
    // returns no answer can schedule another job.
    ScopedLock lock(m_RetryMutex);
    if (GetState() == kStateUninitialized)
        return false;
    m_State.store(kStateUninitialized, std::memory_order_release);
    m_Scheduler = nullptr;
    return true;
}

// Keeps the pointer, not a copy, so the configuration must outlive its use here. A dispatcher
// already running returns true and stays with the pointer it has.
bool DataDispatcher::Start(const DispatchConfig* configuration)
{
    const uint32_t state = GetState();
    if (state == kStateUninitialized || configuration == nullptr)
        return false;
    if (state == kStateRunning)
        return true;
    m_Configuration.store(configuration, std::memory_order_release);
    m_State.store(kStateRunning, std::memory_order_release);
    // With a block still current the pass only resends it once its wait is
    // over.
    Kick();
    return true;
}

void DataDispatcher::Kick()
{
    if (GetState() == kStateUninitialized)
        return;
    ICloudJobScheduler* scheduler;
    {
        // The pointer is copied under the lock and used after it, so the lock is not held while
        // the job is scheduled.
        ScopedLock lock(m_RetryMutex);
        scheduler = m_Scheduler;
    }
    if (scheduler != nullptr)
        scheduler->ScheduleJob(&DataDispatcher::RunDispatchPassJob, this);
}

bool DataDispatcher::Stop()
{
    uint32_t running = kStateRunning;
    // The exchange succeeds only from running, so a dispatcher that is uninitialised is not turned
    // into a stopped one. A request already under way is not cancelled.
    return m_State.compare_exchange_strong(running, kStateStopped, std::memory_order_acq_rel);
}

void DataDispatcher::ResetRetry()
{
    ScopedLock lock(m_RetryMutex);
    m_RetryIndex = 0;
    // The failure time stays, so the shorter wait counts from the old failure. With delays of 10,
    // 60 and 300 and a failure at second 1000, a wait until 1300 now ends at 1010.
    if (m_Waiting)
        m_Wait = m_RetryDelays.empty() ? kDefaultWaitSeconds : m_RetryDelays[0];
}

DataDispatcher::RetryState DataDispatcher::GetRetryState()
{
    ScopedLock lock(m_RetryMutex);
    return RetryState{m_RetryIndex, m_FailureTime, m_Wait, m_Waiting};
}

int32_t DataDispatcher::GetFailedDeletionCount(const core::string& name) const
{
    auto found = m_FailedDeletions.find(name);
    return found != m_FailedDeletions.end() ? found->second : 0;
}

void DataDispatcher::TakeConfiguration()
{
    // The configuration is written on this thread; the delays are copied
    // for the web thread and the main thread.
    const DispatchConfig* configuration = m_Configuration.load(std::memory_order_acquire);
    if (configuration == nullptr)
        return;
    ScopedLock lock(m_RetryMutex);
    m_RetryDelays = configuration->retryDelays;
}

void DataDispatcher::RunDispatchPassJob(void* data)
{
    static_cast<DataDispatcher*>(data)->DispatchPass();
}

void DataDispatcher::RunContinueJob(void* data)
{
    static_cast<DataDispatcher*>(data)->Continue();
}

void DataDispatcher::OnBlockOpened(DataBlock* block)
{
    // Remembered so that FindNextBlock does not load a block still being written.
    m_WritingBlock = block->GetName();
}

void DataDispatcher::OnBlockClosed(DataBlock* block)
{
    m_WritingBlock.clear();
    TakeConfiguration();
    // An idle dispatcher sends the closed block straight from memory. A busy one leaves it to a
    // later scan and uses the occasion to check whether a wait is over.
    if (IsIdle())
        Dispatch(block);
    else
        ResendWhenDue();
}

void DataDispatcher::DispatchPass()
{
    TakeConfiguration();
    ResendWhenDue();
    // Goes on only while blocks finish without a request. A request that was started, or put off
    // by a pause, leaves m_Current set and ends the loop.
    while (m_Current == nullptr && GetState() == kStateRunning)
    {
        DataBlock* block = FindNextBlock();
        if (block == nullptr)
        {
            m_Idle.store(true, std::memory_order_release);
            // Nothing is left to send, so the next request begins a new run towards the continuous
            // limit.
            m_ContinuousCount = 0;
            return;
        }
        // Without an endpoint the block stays in the archive, and going on would find the same one
        // again.
        if (!Dispatch(block))
            return;
    }
}

// Keeps count of the failures per name. FindNextBlock reads an entry as a sign to retry the
// deletion and not to load the block; success removes it.
bool DataDispatcher::DeleteBlockFolder(DataBlock& block, const core::string& name)
{
    if (block.DeleteFolder(name))
    {
        m_FailedDeletions.erase(name);
        return true;
    }
    auto found = m_FailedDeletions.find(name);
    if (found == m_FailedDeletions.end())
        m_FailedDeletions.insert(std::make_pair(name, 1));
    else
        ++found->second;
    return false;
}

DataBlock* DataDispatcher::FindNextBlock()
{
    FileSystem* fileSystem = GetFileSystem();
    const DispatchConfig* configuration = m_Configuration.load(std::memory_order_acquire);
    if (fileSystem == nullptr || configuration == nullptr)
        return nullptr;
    const uint64_t now = GetCloudServiceWallClockSeconds();
    // A second listing finds what the first one's deletions made room for.
    for (int listing = 0; listing < 2; ++listing)
    {
        FileEntry folder(m_ArchiveFolder.c_str());
        dynamic_array<FileEntryInfo> items(kMemTempAlloc);
        if (!fileSystem->Enumerate(folder, items, false, kEnumerateKindsOnly) || items.empty())
            return nullptr;
        for (const FileEntryInfo& item : items)
        {
            const core::string name(LastPathComponentOf(item.path), kMemCloudService);
            // Ends the whole scan, not just this entry.
            if (name == m_WritingBlock)
                return nullptr;
            if (m_FailedDeletions.find(name) == m_FailedDeletions.end())
            {
                // The seconds come from the id in the folder name: 170000000000007 gives
                // 1700000000, so with an expiry of 86400 the block is dropped from second
                // 1700086400 on.
                const uint64_t seconds = StringToUInt64(name.c_str()) / DataBlock::kIdSecondsFactor;
                const uint32_t expiry = configuration->archiveExpirySeconds;
                // An expiry of 0 keeps blocks of any age. A name without a usable time, or with
                // one in the future, does not expire, and the test against now also keeps the
                // unsigned subtraction from wrapping.
                if (expiry != 0 && seconds >= 1 && seconds <= now && now - seconds >= expiry)
                    ++m_ExpiredCount;
                else if (!m_OwnBlock.HasMarker(name))
                {
                    // Load leaves an old header or tag in place when the new block has none, hence
                    // the reset before it.
                    m_OwnBlock.Reset();
                    if (m_OwnBlock.Load(name, m_Buffer, m_BufferSize))
                        return &m_OwnBlock;
                    m_OwnBlock.Reset();
                }
            }
            // Reached by blocks that expired, were marked as delivered, could not be read, or
            // failed to be deleted before.
            DeleteBlockFolder(m_OwnBlock, name);
        }
    }
    return nullptr;
}

// Reset clears the block's name and events, so callers must take what they still need from it
// first.
void DataDispatcher::ReleaseCurrent(DataBlock& block)
{
    block.Reset();
    m_Current = nullptr;
    m_Idle.store(true, std::memory_order_release);
}

// False tells the pass to stop for lack of an endpoint. A dispatcher that is not running answers
// true, and the pass then ends on its own state check.
bool DataDispatcher::Dispatch(DataBlock* block)
{
    if (GetState() != kStateRunning)
        return true;
    m_Idle.store(false, std::memory_order_release);
    block->SetInUse(true);
    block->SetDispatcherOwned(true);
    m_Current = block;
    const int64_t sent = SendBatch(*block);
    // Nothing was left to send, as with a block that has a header but no events, so its folder can
    // go.
    if (sent == 0)
    {
        block->DeleteFolder(block->GetName());
        ReleaseCurrent(*block);
    }
    else if (sent < 0)
    {
        // Kept on disk for when an endpoint is set.
        ReleaseCurrent(*block);
        return false;
    }
    return true;
}

// A tag overrides the configured protocol: the number at its start is the format.
uint32_t DataDispatcher::FormatOf(const DataBlock& block, const DispatchConfig& configuration)
{
    if (block.GetTag().empty())
        return configuration.protocol;
    return static_cast<uint32_t>(StringToInt(block.GetTag().c_str()));
}

// A count of 0, or one beyond the end, takes all events. Returns how many went in, which can be
// fewer: of {"a":1}, x and {"b":2}, the object form holds [{"a":1},{"b":2}] and the result is 2.
size_t DataDispatcher::BuildBatchBody(const DataBlock& block, uint32_t format, size_t count,
                                      const DispatchConfig& configuration, core::string& body)
{
    const dynamic_array<EventRecord*>& events = block.GetEvents();
    const size_t n = count == 0 || count > events.size() ? events.size() : count;
    const core::string& header = block.GetHeader();
    ChunkedStringBuilder builder;
    size_t included = 0;
    if (format == kFormatJsonObject)
    {
        AppendJsonObjectOpening(builder, configuration, header);
        for (size_t i = 0; i < n; ++i)
        {
            const core::string& text = events[i]->GetText();
            if (!IsDispatchedJsonObject(text))
                continue;
            // Goes by what was included, not by the index, so a skipped first event leaves no
            // leading comma.
            if (included != 0)
                builder.Append(',');
            builder.Append(text);
            ++included;
        }
        builder.Append("]}", 2);
    }
    else
    {
        // In the line form the header becomes a first line of its own, ahead of one line per
        // event.
        if (!header.empty())
        {
            builder.Append('{');
            AppendQuotedKey(builder, configuration.commonKey);
            builder.Append(header);
            builder.Append("}\n", 2);
        }
        for (size_t i = 0; i < n; ++i)
        {
            const core::string& text = events[i]->GetText();
            if (!IsDispatchedJsonObject(text))
                continue;
            builder.Append(text);
            builder.Append('\n');
            ++included;
        }
    }
    builder.CopyTo(body);
    return included;
}

// Returns the number of events in the prepared request, 0 when the block has none left, or -1 when
// its format has no endpoint. The block must already be m_Current, because a delayed send finds it
// there.
int64_t DataDispatcher::SendBatch(DataBlock& block)
{
    const DispatchConfig& configuration = *m_Configuration.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t format = FormatOf(block, configuration);
        const core::string endpoint = format == kFormatRaw          ? RawEndpointOfTag(block.GetTag())
                                      : format == kFormatJsonObject ? configuration.jsonEndpoint
                                                                    : configuration.linesEndpoint;
        if (endpoint.empty())
            return -1;
        const size_t count = block.GetEventCount();
        const uint32_t maximum = configuration.maximumEventsPerRequest;
        // With a maximum of 100, a block of 250 events goes out as 100, 100 and 50; a maximum of 0
        // sends them all at once.
        const size_t n = maximum != 0 && count > maximum ? maximum : count;
        m_RequestEventCount = n;
        if (n == 0)
            return 0;
        if (format == kFormatRaw)
        {
            // A raw request carries the text of a single event, unchecked, so a raw block needs
            // one request per event.
            m_Body = block.GetEvents()[0]->GetText();
            m_RequestEventCount = 1;
            m_RequestSkippedCount = 0;
        }
        else
        {
            const size_t included = BuildBatchBody(block, format, n, configuration, m_Body);
            m_RequestEventCount = included;
            // Kept apart from the sent ones because Continue removes both: of 10 events with 7
            // included, 3 are skipped and all 10 go once the answer is in.
            m_RequestSkippedCount = n - included;
            if (included == 0)
            {
                // None of these can be sent, so they are dropped without a request. Each round
                // removes at least one event, so the loop ends.
                block.RemoveFirstEvents(n);
                continue;
            }
        }
        m_Endpoint = endpoint;
        // Must precede the pause below, because it clears m_Waiting, which the pause sets.
        SetRequestHeaders();
        ++m_ContinuousCount;
        const uint32_t maximumContinuous = configuration.maximumContinuousRequests;
        // With a maximum of 3, the fourth request in a row is prepared but held back.
        // ResendWhenDue sends it after the pause, and it counts as the first of the next run.
        if (maximumContinuous != 0 && m_ContinuousCount > maximumContinuous &&
            configuration.continuousPauseSeconds != 0)
        {
            ScopedLock lock(m_RetryMutex);
            m_Wait = configuration.continuousPauseSeconds;
            m_FailureTime = GetCloudServiceSecondsSinceStartup();
            m_Waiting = true;
            m_ContinuousCount = 1;
        }
        else
            Send();
        return static_cast<int64_t>(m_RequestEventCount);
    }
}

void DataDispatcher::SetHeader(const char* name, const core::string& value)
{
    m_Client->SetHeader(core::string(name, kMemCloudService), value);
}

// Runs once per batch, not per attempt: a resend reuses the body and these headers, and Send
// renews only the two that change.
void DataDispatcher::SetRequestHeaders()
{
    m_AttemptCount = 0;
    SetHeader("Accept", core::string("*/*"));
    SetHeader("Content-Type", core::string("application/json"));
    SetHeader("event_count", Format("%u", static_cast<uint32_t>(m_RequestEventCount)));
    m_Client->SetBody(m_Body.data(), m_Body.size());
    uint64_t first = 0;
    uint64_t second = 0;
    // The id is a hash of the body, so repeated attempts at one batch carry the same id.
    SpookyHash128(m_Body.data(), m_Body.size(), &first, &second);
    SetHeader("data_block_id", Hash128ToString(Hash128(first, second)));
    SetHeader("expired_session_dropped", Format("%u", m_ExpiredCount));
    // Reported with this batch, so the count starts over and no dropped block is counted twice.
    m_ExpiredCount = 0;
    ScopedLock lock(m_RetryMutex);
    m_Waiting = false;
}

// The caller holds m_RetryMutex. The index moves first and stops at the last delay: from index 0
// with delays of 10, 60 and 300, failures in a row wait 60, 300 and 300 seconds.
void DataDispatcher::RecordFailureLocked()
{
    if (m_RetryIndex + 1 < m_RetryDelays.size())
        ++m_RetryIndex;
    m_FailureTime = GetCloudServiceSecondsSinceStartup();
    m_Wait = m_RetryDelays.empty() ? kDefaultWaitSeconds : m_RetryDelays[m_RetryIndex];
    m_Waiting = true;
}

void DataDispatcher::Send()
{
    ++m_AttemptCount;
    SetHeader("data_retry_count", Format("%u", static_cast<uint32_t>(m_AttemptCount)));
    SetHeader("continuous_request", Format("%u", m_ContinuousCount));
    m_Client->SetUrl(m_Endpoint);
    // A true result means that the request could not be started.
    if (m_Client->Post())
    {
        // No request will report back: waits as a failed upload does.
        LogReportFormat(kLogModeWarning, 0, "Could not start the upload of analytics events to %s.",
                        m_Endpoint.c_str());
        ScopedLock lock(m_RetryMutex);
        RecordFailureLocked();
    }
}

void DataDispatcher::ResendWhenDue()
{
    if (GetState() != kStateRunning)
        return;
    {
        // The lock ends before Send, which takes the same mutex when a request cannot start.
        ScopedLock lock(m_RetryMutex);
        if (!m_Waiting)
            return;
        const uint32_t now = GetCloudServiceSecondsSinceStartup();
        // A wait of 60 from second 1000 is over at 1060. A clock reading before the failure time
        // counts as not due, which also keeps the subtraction from wrapping.
        if (now < m_FailureTime || now - m_FailureTime < m_Wait)
            return;
        m_Waiting = false;
    }
    // A failed delete report is not sent again: later scans retry the
    // deletion itself.
    if (m_Current != nullptr)
        Send();
}

void DataDispatcher::OnRequestDone(RestDownloader* sink)
{
    if (sink != &m_ResponseSink)
        return;
    ScopedLock lock(m_RetryMutex);
    if (GetState() != kStateRunning)
        return;
    const uint32_t status = m_Client->GetResponseCode();
    // A 503 or a lost connection is retried, while a 404 goes on below.
    if (sink->IsFailed() && !(status >= 400 && status <= 499))
    {
        RecordFailureLocked();
        return;
    }
    // Accepted, or refused for good (4xx): the batch counts as delivered.
    m_Wait = 0;
    m_RetryIndex = 0;
    m_Waiting = false;
    // The block is not touched here; its events are removed by the scheduled job.
    if (m_Scheduler != nullptr)
        m_Scheduler->ScheduleJob(&DataDispatcher::RunContinueJob, this);
}

void DataDispatcher::Continue()
{
    TakeConfiguration();
    DataBlock* block = m_Current;
    // The answer belonged to a delete report, whose block was released before sending, so the scan
    // simply goes on.
    if (block == nullptr)
    {
        DispatchPass();
        return;
    }
    block->RemoveFirstEvents(static_cast<size_t>(m_RequestEventCount + m_RequestSkippedCount));
    if (GetState() != kStateRunning)
    {
        StopOn(*block);
        return;
    }
    const int64_t sent = SendBatch(*block);
    if (sent == 0)
    {
        // When Finish has sent a delete report, the next pass waits for that report's answer.
        if (Finish(*block, true))
            DispatchPass();
    }
    else if (sent < 0)
        StopOn(*block);
}

// False means that a delete report was sent and the block has already been released. The marker is
// written before the report, so later scans know the block as delivered even if the report is
// lost.
bool DataDispatcher::Finish(DataBlock& block, bool markerAllowed)
{
    // Copied, because releasing the block empties its own name.
    const core::string name = block.GetName();
    if (!block.DeleteFolder(name) && markerAllowed)
    {
        block.WriteMarker(name);
        if (SendDeleteReport(block))
            return false;
    }
    ReleaseCurrent(block);
    return true;
}

void DataDispatcher::StopOn(DataBlock& block)
{
    if (!block.IsDirty())
        return;
    if (block.GetEventCount() == 0)
        block.DeleteFolder(block.GetName());
    else
        block.SaveEvents();
    ReleaseCurrent(block);
}

bool DataDispatcher::SendDeleteReport(DataBlock& block)
{
    const DispatchConfig& configuration = *m_Configuration.load(std::memory_order_acquire);
    const uint32_t format = FormatOf(block, configuration);
    const core::string& name = block.GetName();
    // Recorded before any early return, so later scans retry the deletion whether or not a report
    // goes out.
    m_FailedDeletions[name] = 1;
    m_RequestSkippedCount = 0;
    // A raw block's report has no form of its own: the marker and the
    // failed deletion stay for later scans.
    if (format == kFormatRaw)
        return false;
    const core::string& endpoint =
        format == kFormatJsonObject ? configuration.jsonEndpoint : configuration.linesEndpoint;
    if (endpoint.empty())
        return false;

    DataErrorEvent report;
    DataErrorEvent::CustomParams& params = report.GetParams();
    params.path = block.GetFolder();
    params.folder = name;
    const BlockDeleteDiagnostics& diagnostics = block.GetDeleteDiagnostics();
    params.files.resize(2);
    params.files[0].name = core::string("e");
    params.files[0].result = diagnostics.eventsDeleted ? 1 : 0;
    params.files[0].locked = diagnostics.eventsLocked ? 1 : 0;
    params.files[1].name = core::string("s");
    params.files[1].result = diagnostics.headerDeleted ? 1 : 0;
    params.files[1].locked = diagnostics.headerLocked ? 1 : 0;
    core::string text(kMemTempAlloc);
    // The report travels as an ordinary event, wrapped below in the block's own format and header.
    CloudServiceEvent::ToJson(report, text, 0, nullptr);

    ChunkedStringBuilder builder;
    const core::string& header = block.GetHeader();
    if (format == kFormatJsonObject)
    {
        AppendJsonObjectOpening(builder, configuration, header);
        builder.Append(text);
        builder.Append("]}", 2);
    }
    else
    {
        if (!header.empty())
        {
            builder.Append('{');
            AppendQuotedKey(builder, configuration.commonKey);
            builder.Append(header);
            builder.Append("}\n", 2);
        }
        builder.Append(text);
    }
    builder.CopyTo(m_Body);
    m_RequestEventCount = 1;
    m_Endpoint = endpoint;
    // Released only now, since name and header refer to strings inside the block. With m_Current
    // cleared before sending, the answer leads Continue into a new pass.
    ReleaseCurrent(block);
    SetRequestHeaders();
    Send();
    return true;
}
} // namespace CloudWebService
} // namespace CorvaEngine
