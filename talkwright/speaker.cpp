/*
 * Numbers each new speaker from a file-local counter and derives its defaults from that number, so
 * number 7 gets "SPEAKER_007" and audio prefix "W007".
 */
#include "speaker.h"

namespace {
int32_t g_speakerCounter = 1;
}  // namespace

CSpeaker::CSpeaker() : m_number(g_speakerCounter) {
  // The counter wraps as a 32-bit value would.
  g_speakerCounter = static_cast<int32_t>(static_cast<uint32_t>(g_speakerCounter) + 1u);
  m_name.Format("SPEAKER_%03d", m_number);
  m_text = "<Speaker Description>";
  m_audioFileDirectory = "SPEAKER\\";
  m_audioFilePrefix.Format("W%03d", m_number);
}

int32_t CSpeaker::GetCounter() { return g_speakerCounter; }
void CSpeaker::SetCounter(int32_t next) { g_speakerCounter = next; }
