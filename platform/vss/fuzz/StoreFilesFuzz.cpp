// The store's own files as outside input: the settings file, the users' file, the
// next-id file, and the record and stored version of the file "$/Body.orb" of a
// scratch database are replaced by parts of the input (separated by zero bytes),
// then a user logs in, a part is looked up as an item's spec and the item is got
// over a local copy. Any bytes must be read without harm; a Get that fails
// leaves the local copy as it was, and one that succeeds for "$/Body.orb" puts
// there exactly the bytes its record's length and digest name. Then a new file is
// added to "$/" with whatever item counter the input left (cut, stale, naming an
// item in use, unreadable, lost): the Add makes a new item or is refused, and
// every store file that was there keeps its bytes but the counter and the root's
// record, which lists the new item.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "vss/Sha256.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace {

std::string gFolder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
}

BSTR Text(const std::string& text) {
  BSTR b = SysAllocStringLen(nullptr, UINT(text.size()));
  for (size_t i = 0; i < text.size(); ++i) b[i] = OLECHAR(static_cast<unsigned char>(text[i]));
  return b;
}

std::string Get(const std::string& path) {
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    std::fclose(in);
  }
  return bytes;
}

std::string Sha256Hex(const std::string& bytes) {
  uint8_t digest[CVssSha256::kDigestSize];
  CVssSha256::Digest(bytes.data(), bytes.size(), digest);
  std::string hex;
  for (uint8_t b : digest) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

void Put(const std::string& path, const std::string& bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// A database made once, with one user; its files are kept to restore.
const std::string& Database() {
  if (gFolder.empty()) {
    char tmpl[64];
    std::snprintf(tmpl, sizeof tmpl, "%s/vssfuzzXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(tmpl)) std::abort();
    gFolder = tmpl;
    std::atexit(RemoveFolder);
    if (!VssStoreCreateDatabase((gFolder + "/db").c_str(), "Fuzz") ||
        !VssStoreSetUser((gFolder + "/db").c_str(), "fuzz", "pw", 1))
      std::abort();
    Put(gFolder + "/Body.orb", "the stored version");
    CLSID clsid;
    BSTR progid = Text("SourceSafe");
    CLSIDFromProgID(progid, &clsid);
    SysFreeString(progid);
    IVSSDatabase* database = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&database);
    BSTR ini = Text(gFolder + "/db/srcsafe.ini"), user = Text("fuzz"), password = Text("pw"), root = Text("$/"),
         local = Text(gFolder + "/Body.orb");
    IVSSItem *project = nullptr, *added = nullptr;
    if (!database || database->Open(ini, user, password) != S_OK ||
        database->get_VSSItem(root, VARIANT_FALSE, &project) != S_OK ||
        project->Add(local, nullptr, VSSFLAG_KEEPNO, &added) != S_OK)
      std::abort();
    added->Release();
    project->Release();
    database->Release();
    for (BSTR b : {ini, user, password, root, local}) SysFreeString(b);
  }
  return gFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db = Database() + "/db";
  constexpr size_t kParts = 6;  // the five files, and the spec as the fourth part
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < kParts)
      parts.emplace_back();
    else
      parts.back() += char(data[i]);
  }
  parts.resize(kParts);
  const std::string spec = parts[3];
  parts.erase(parts.begin() + 3);
  // A part left empty keeps the file as made; "-" removes it.
  static const char* const kFiles[] = {"/srcsafe.ini", "/users.ini", "/data/next", "/data/00000002.item",
                                       "/data/00000002.v1"};
  static std::string kept[5];
  for (int i = 0; i < 5; ++i) {
    std::string path = db + kFiles[i];
    chmod(path.c_str(), 0600);
    if (kept[i].empty()) kept[i] = Get(path);
    if (parts[i] == "-")
      std::remove(path.c_str());
    else
      Put(path, parts[i].empty() ? kept[i] : parts[i]);
  }

  CLSID clsid;
  BSTR progid = Text("SourceSafe");
  CLSIDFromProgID(progid, &clsid);
  SysFreeString(progid);
  IVSSDatabase* database = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&database) != S_OK) return 0;
  BSTR ini = Text(db + "/srcsafe.ini"), user = Text("fuzz"), password = Text("pw");
  if (database->Open(ini, user, password) == S_OK) {
    BSTR text = Text(spec.empty() ? "$/Body.orb" : spec);
    IVSSItem* item = nullptr;
    if (database->get_VSSItem(text, VARIANT_FALSE, &item) == S_OK && item) {
      BSTR local = nullptr;
      item->get_LocalSpec(&local);
      SysFreeString(local);
      const std::string copy = Database() + "/Body.orb";
      chmod(copy.c_str(), 0600);
      Put(copy, "the local copy");
      local = Text(copy);
      if (item->Get(&local, VSSFLAG_REPREPLACE | VSSFLAG_USERRONO) != S_OK) {
        if (Get(copy) != "the local copy") std::abort();
      } else if (spec.empty()) {
        const std::string record = Get(db + "/data/00000002.item");
        VssItemRecord r;
        if (VssItemRecordParse(record.data(), record.size(), r) && r.version >= 1 && r.history.size() >= r.version) {
          const VssContentCheck& check = r.history[r.version - 1].content;
          const std::string got = Get(copy);
          if (check.Known() && (got.size() != check.size || Sha256Hex(got) != check.sha256)) std::abort();
        }
      }
      SysFreeString(local);
      item->Release();
    }
    SysFreeString(text);

    const std::string data = db + "/data";
    std::set<std::string> names;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      names.insert(name);
      if (name != "next" && name != "lock" && name != "00000001.item" && entry.is_regular_file())
        files.emplace_back(entry.path().string(), Get(entry.path().string()));
    }
    const std::string rootRecord = Get(data + "/00000001.item");
    BSTR root = Text("$/");
    IVSSItem* project = nullptr;
    if (database->get_VSSItem(root, VARIANT_FALSE, &project) == S_OK && project) {
      const std::string fresh = Database() + "/Fresh.orb";
      Put(fresh, "a new file");
      BSTR local = Text(fresh);
      IVSSItem* added = nullptr;
      if (project->Add(local, nullptr, VSSFLAG_USERRONO, &added) == S_OK && added) added->Release();
      SysFreeString(local);
      project->Release();
      for (const auto& [path, bytes] : files)
        if (Get(path) != bytes) std::abort();  // written over
    }
    SysFreeString(root);
    // The database as it was for the next input.
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(data))
      if (!names.count(entry.path().filename().string())) made.push_back(entry.path());
    for (const auto& path : made) std::filesystem::remove(path);
    chmod((data + "/00000001.item").c_str(), 0600);
    Put(data + "/00000001.item", rootRecord);
  }
  SysFreeString(ini);
  SysFreeString(user);
  SysFreeString(password);
  database->Release();
  return 0;
}
