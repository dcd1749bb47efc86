#pragma once

#include "buffers/DruAudioBuffer.h"
#include "buffers/DruAudioFormat.h"
#include "buffers/ZemVokOperations.h"
#include "capture/HoxCaptureGraph.h"
#include "platform/ZemNotifyThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

/// The hand-over of captured blocks from the stream's thread to the capture component's
/// delivery thread: the block queue and the grabber callback object.

/// One slot of the queue: an audio buffer that the stream's thread fills in place, with the
/// operation that sends it. The consumer owns a slot from `Front` to `PopFront`; the producer
/// owns it from then until it publishes it filled.
struct THoxDSQueueEntry {
    TRef<TDruAudioBuffer> m_buffer;
    /// Carries `m_buffer`; sent as it is.
    TRef<TVokSuppliedBufferOperation> m_operation;
    /// The buffer's sample area (taken by the consumer, written by the producer) and its size
    /// in bytes; 0 when the slot has no buffer (making one failed).
    uint8_t* m_samples = nullptr;
    uint32_t m_capacity = 0;
    /// Bytes the producer wrote: whole frames.
    uint32_t m_length = 0;
    /// 100-nanosecond units, as the stream gave them.
    int64_t m_startTime = 0;
    int64_t m_stopTime = 0;
};

/// A bounded single-producer single-consumer ring of audio buffers, made before the stream
/// starts (`Prepare`). The producer copies each block straight into the sample area of the
/// next free slot's buffer; the consumer sends that buffer as it is, so a block is copied once
/// between the stream and the first component.
///
/// Producer (the stream's thread, real time): `Enqueue` takes no lock, allocates nothing and
/// makes no system call. A block that finds the ring full is dropped and counted
/// (`GetOverrunCount`); a block longer than a slot fills as many slots as it needs (its times
/// split by length); a trailing partial frame is dropped.
///
/// Consumer: `Front`, `PopFront` and `Clear`, on one thread at a time (the caller serialises
/// them; the capture component holds its lock group). `PopFront` gives the slot back with a
/// buffer to fill: the same buffer and operation when nobody else holds them any more (steady
/// state: no allocation), otherwise new ones (buffer storage from the block pool).
///
/// `Prepare` and `Release` need the producer quiet (no stream running).
class THoxDSBufferQueue {
  public:
    THoxDSBufferQueue() = default;
    ~THoxDSBufferQueue();
    THoxDSBufferQueue(const THoxDSBufferQueue&) = delete;
    THoxDSBufferQueue& operator=(const THoxDSBufferQueue&) = delete;

    /// Makes `slotCount` slots of `blockFrames` frames of `format` (its rate, mask, channels
    /// and valid bits), unless the queue already has exactly those; empties it either way.
    /// Throws std::invalid_argument for a format without whole frames (block align 0), a
    /// frame count or slot count of 0, std::bad_alloc or std::length_error when the buffers
    /// cannot be had (the queue is then left without slots).
    void Prepare(const TDruWaveFormat& format, uint32_t blockFrames, uint32_t slotCount);
    /// Frees every slot; `Enqueue` then drops (and counts) every block.
    void Release() noexcept;

    /// Producer: copies the whole frames of `length` bytes at `data` into the next slots.
    /// False when some of them found no slot (counted once per block).
    bool Enqueue(int64_t startTime, int64_t stopTime, const uint8_t* data,
                 uint32_t length) noexcept;

    /// Consumer: the oldest filled slot, or null.
    THoxDSQueueEntry* Front() noexcept;
    /// Consumer: gives the slot `Front` answered back to the producer. False when no new buffer
    /// could be made for it (the slot then stays without one, and gets one at its next turn).
    bool PopFront() noexcept;
    /// Consumer: gives every filled slot back.
    void Clear() noexcept;

    /// Filled slots now (any thread; exact only while producer and consumer are quiet).
    size_t GetCount() const noexcept;
    uint32_t GetSlotCount() const noexcept { return m_slotCount; }
    /// Blocks (or their rest) dropped because the ring was full or not prepared.
    uint64_t GetOverrunCount() const noexcept { return m_overruns.load(std::memory_order_relaxed); }

  private:
    /// Gives `entry` a buffer to fill: its own when that is free again, else a new one.
    bool Arm(THoxDSQueueEntry& entry) noexcept;

    std::unique_ptr<THoxDSQueueEntry[]> m_slots;
    uint32_t m_slotCount = 0;
    TDruWaveFormat m_format;
    uint32_t m_blockFrames = 0;
    /// Slots published by the producer / given back by the consumer, counted from the start:
    /// filled = write − read. Each side writes its own index only.
    std::atomic<uint64_t> m_write{0};
    std::atomic<uint64_t> m_read{0};
    std::atomic<uint64_t> m_overruns{0};
};

/// The grabber's callback object: forwards every sample to the owner's sample handler (a
/// method pointer; empty: samples are dropped). Owned by the capture component; not reference
/// counted.
class THoxDSSampleGrabberCB final : public IHoxSampleGrabberCB {
  public:
    using TSampleHandler = std::function<void(const THoxMediaSample& sample)>;

    explicit THoxDSSampleGrabberCB(TSampleHandler handler) : m_handler(std::move(handler)) {}

    /// Stream thread: calls the handler.
    int32_t SampleCB(double sampleTime, const THoxMediaSample& sample) noexcept override;
    /// Answers 0.
    int32_t BufferCB(double sampleTime, const uint8_t* buffer, int32_t length) override;

  private:
    const TSampleHandler m_handler;
};
