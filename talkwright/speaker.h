// CSpeaker: one distinct Speaker value of a conversation, with the recording
// details the writer can attach to it.
#pragma once

#include <cstdint>

#include "mfc/Afx.h"

class CSpeaker : public CObject {
 public:
  // Takes the next number of the process-wide speaker counter (which starts at
  // 1) and the defaults made from it.
  CSpeaker();

  const CString& GetName() const { return m_name; }
  void SetName(const CString& name) { m_name = name; }
  const CString& GetText() const { return m_text; }
  void SetText(const CString& text) { m_text = text; }
  const CString& GetAudioFileDirectory() const { return m_audioFileDirectory; }
  void SetAudioFileDirectory(const CString& folder) { m_audioFileDirectory = folder; }
  const CString& GetAudioFilePrefix() const { return m_audioFilePrefix; }
  void SetAudioFilePrefix(const CString& prefix) { m_audioFilePrefix = prefix; }
  int32_t GetNumber() const { return m_number; }

  // The value the next speaker takes; tests set it.
  static int32_t GetCounter();
  static void SetCounter(int32_t next);

 private:
  CString m_name;                // "SPEAKER_%03d" of the number by default
  CString m_text;                // the description
  CString m_audioFileDirectory;  // "SPEAKER\" by default
  CString m_audioFilePrefix;     // "W%03d" of the number by default
  int32_t m_number;
};
