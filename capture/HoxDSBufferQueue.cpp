/*
 * Implements a bounded single-producer single-consumer ring of preallocated audio buffers, plus a
 * grabber callback that passes each sample to a handler. Prepare builds each slot's buffer and
 * send operation before any stream runs. Enqueue, on the producer side, copies whole frames into
 * the next slots' sample areas and publishes them by advancing m_write. Front and PopFront, on the
 * consumer side, read the oldest slot and hand it back after Arm gives it a buffer again,
 * advancing m_read. The threads share the two ever-growing indices, whose difference is the fill
 * count, and the overrun counter.
 */
#include "capture/HoxDSBufferQueue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

// ---- queue -------------------------------------------------------------------------------------

THoxDSBufferQueue::~THoxDSBufferQueue() {
    Release();
}

void THoxDSBufferQueue::Prepare(const TDruWaveFormat& format, uint32_t blockFrames,
                                uint32_t slotCount) {
    // A queue of the same shape keeps its slots and buffers; it is only emptied, so re-preparing
    // between runs allocates nothing.
    if (m_slots != nullptr && format == m_format && blockFrames == m_blockFrames &&
        slotCount == m_slotCount) {
        Clear();
        return;
    }
    // Releasing before validating means any throw below leaves m_slotCount at 0, so Enqueue counts
    // every block as an overrun.
    Release();
    if (format.m_blockAlign == 0 || blockFrames == 0 || slotCount == 0) {
        throw std::invalid_argument(
            "capture queue: a format with whole frames, a block size and slots are needed "
            "(block align " +
            std::to_string(format.m_blockAlign) + ", " + std::to_string(blockFrames) + " frames, " +
            std::to_string(slotCount) + " slots)");
    }
    // Slots are built in a local array and installed only at the end, so a throw partway through
    // frees the buffers already made.
    auto slots = std::make_unique<THoxDSQueueEntry[]>(slotCount);
    for (uint32_t index = 0; index < slotCount; ++index) {
        THoxDSQueueEntry& entry = slots[index];
        entry.m_buffer =
            MakeRef<TDruAudioBuffer>(format.m_samplesPerSecond, format.m_channelMask, blockFrames,
                                     format.m_channels, format.m_validBitsPerSample);
        if (entry.m_buffer->GetBlockAlign() != format.m_blockAlign) {
            throw std::invalid_argument(
                "capture queue: the format's block align " + std::to_string(format.m_blockAlign) +
                " does not fit " + std::to_string(format.m_channels) + " channels of " +
                std::to_string(format.m_validBitsPerSample) + " valid bits");
        }
        entry.m_operation =
            MakeRef<TVokSuppliedBufferOperation>(TRef<IZemDataBuffer>(entry.m_buffer.Get()));
        entry.m_samples = static_cast<uint8_t*>(entry.m_buffer->GetWritePointer());
        entry.m_capacity = entry.m_buffer->GetByteSize();
    }
    m_format = format;
    m_blockFrames = blockFrames;
    m_write.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    m_slots = std::move(slots);
    m_slotCount = slotCount;
}

void THoxDSBufferQueue::Release() noexcept {
    m_slots.reset();
    m_slotCount = 0;
    m_blockFrames = 0;
    m_format = TDruWaveFormat();
    m_write.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
}

bool THoxDSBufferQueue::Enqueue(int64_t startTime, int64_t stopTime, const uint8_t* data,
                                uint32_t length) noexcept {
    if (m_slotCount == 0) {
        m_overruns.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const uint32_t blockAlign = m_format.m_blockAlign;
    // Rounds down to whole frames: with a block align of 4 and a length of 10, usable is 8 and the
    // last 2 bytes are dropped.
    const uint32_t usable = length - length % blockAlign;
    uint64_t write = m_write.load(std::memory_order_relaxed);
    uint32_t done = 0;
    // Bounded: every turn publishes a slot, and a block never needs more than all of them.
    for (uint32_t turn = 0; done < usable && turn < m_slotCount; ++turn) {
        // write minus read is the number of filled slots. The acquire load makes sure the consumer
        // has finished re-arming a slot before it is written again.
        if (write - m_read.load(std::memory_order_acquire) >= m_slotCount) {
            m_overruns.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        THoxDSQueueEntry& entry = m_slots[write % m_slotCount];
        // A slot without a buffer goes through empty (the consumer arms it again).
        const uint32_t taken = std::min(usable - done, entry.m_capacity);
        if (taken > 0) {
            std::memcpy(entry.m_samples, data + done, taken);
        }
        // Times are split in proportion to bytes. With times 0 to 1000, usable 8 and slots of 4
        // bytes, the first slot gets 0 to 500 and the second gets 500 to 1000.
        const int64_t span = stopTime - startTime;
        entry.m_startTime = startTime + span * done / usable;
        entry.m_stopTime = startTime + span * (done + taken) / usable;
        entry.m_length = taken;
        done += taken;
        ++write;
        // This release store comes after the copy and the times, so a consumer that sees the new
        // index also sees the slot's contents.
        m_write.store(write, std::memory_order_release);
    }
    // Slots already published for this block stay in the ring; only the rest of the block is lost.
    if (done < usable) {
        m_overruns.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

THoxDSQueueEntry* THoxDSBufferQueue::Front() noexcept {
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    // The acquire load pairs with the producer's release store, so the returned slot is fully
    // written.
    if (m_slotCount == 0 || m_write.load(std::memory_order_acquire) == read) {
        return nullptr;
    }
    return &m_slots[read % m_slotCount];
}

bool THoxDSBufferQueue::PopFront() noexcept {
    THoxDSQueueEntry* entry = Front();
    if (entry == nullptr) {
        return true;
    }
    // The slot is re-armed before m_read advances, because the producer may write it as soon as
    // the index moves.
    const bool armed = Arm(*entry);
    // Only the consumer writes m_read, so a relaxed load followed by a release store is enough.
    m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return armed;
}

void THoxDSBufferQueue::Clear() noexcept {
    // Bounded by the slots filled when it began (the producer may go on meanwhile).
    for (size_t count = GetCount(); count > 0; --count) {
        PopFront();
    }
}

size_t THoxDSBufferQueue::GetCount() const noexcept {
    return static_cast<size_t>(m_write.load(std::memory_order_acquire) -
                               m_read.load(std::memory_order_acquire));
}

bool THoxDSBufferQueue::Arm(THoxDSQueueEntry& entry) noexcept {
    entry.m_length = 0;
    // Free again when only this slot holds the operation, only the slot and the operation hold
    // the buffer, and no other buffer shares its storage.
    const bool free = entry.m_operation != nullptr && entry.m_operation->RefCount() == 1 &&
                      entry.m_buffer->RefCount() == 2 &&
                      entry.m_buffer->GetStorage()->GetHolders() == 1;
    try {
        if (!free) {
            entry.m_samples = nullptr;
            entry.m_capacity = 0;
            entry.m_operation.Reset();
            entry.m_buffer = MakeRef<TDruAudioBuffer>(
                m_format.m_samplesPerSecond, m_format.m_channelMask, m_blockFrames,
                m_format.m_channels, m_format.m_validBitsPerSample);
            entry.m_operation =
                MakeRef<TVokSuppliedBufferOperation>(TRef<IZemDataBuffer>(entry.m_buffer.Get()));
        } else {
            // Grown back in place: the storage is exclusive and was made for a whole block.
            entry.m_buffer->SetSize(m_blockFrames, false);
        }
        entry.m_samples = static_cast<uint8_t*>(entry.m_buffer->GetWritePointer());
        entry.m_capacity = entry.m_buffer->GetByteSize();
        return true;
    } catch (...) {
        entry.m_samples = nullptr;
        entry.m_capacity = 0;
        entry.m_operation.Reset();
        entry.m_buffer.Reset();
        return false;
    }
}

// ---- grabber callback
// ------------------------------------------------------------------------------

int32_t THoxDSSampleGrabberCB::SampleCB(double, const THoxMediaSample& sample) noexcept {
    if (m_handler) {
        m_handler(sample);
    }
    return 0;
}

// Buffer callbacks are ignored; samples arrive only through SampleCB.
int32_t THoxDSSampleGrabberCB::BufferCB(double, const uint8_t*, int32_t) {
    return 0;
}
