#pragma once

#include "capture/HoxCaptureService.h"

#include <memory>

/// The capture services on a PulseAudio server (a PipeWire server speaks the same protocol),
/// through the asynchronous client library.
///
/// Devices: every source of the server (monitors of outputs included), listed under its
/// description, with the moniker name "PulseAudio:" + the source's name, which stays the same
/// across runs and restarts of the server. The default input is the server's default source.
/// The server converts formats, so every source offers at least two channels, every sample
/// width and the rates from `kHoxMinSampleRate` to `kHoxMaxSampleRate`.
///
/// Streams: each open stream has its own connection to the server and its own event thread,
/// which lives from the open to the destruction (starting and stopping only connect and
/// disconnect the record stream). The fragment size asked of the server is one block, so a
/// source that can deliver evenly does. The sink receives blocks of exactly
/// `m_framesPerBuffer` frames (any size the server sends when it is 0): straight from the
/// server's memory when a fragment holds whole blocks, through one staging block for the
/// frames of a block that straddles two fragments. The sink runs on the event thread; the
/// staging block is allocated at the open.
///
/// Loss and recovery: when the connection to the server fails (the server went away) a running
/// stream is lost at once. When the record stream ends while the connection holds (the server
/// ended or failed it), it is connected to the same source again; once the new one runs, that
/// counts as a recovery and the listener hears `StreamRecovered`. When the source is gone, or
/// after `kHoxMaxRecoveriesInRow` recoveries without a block in between, the stream is lost.
/// The listener is called on the event thread, never inside a delivery to the sink.
///
/// Every wait for the server is bounded (2 s to connect, 5 s for a record stream to start).
std::shared_ptr<IHoxCaptureService> HoxCreatePulseCaptureService();

/// Whether a PulseAudio server answers (the one the environment names, else the user's), within
/// the connection bound. Never starts one.
bool HoxPulseServerReachable();
