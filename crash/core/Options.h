#pragma once
// Options of a module carrying the crash component, its stream format and the message table.
#include "crash/core/OptionBits.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::crash {

constexpr int kTextCount = 158;
static_assert(msg::InvalidEmail + 1 == kTextCount && field::CustomInformation == 47);
constexpr int kWebSettingCount = 10;

struct TTrivaneExceptionFilter {
    uint8_t Kind = 0;
    std::string ExceptionClassName;
    std::string ExceptionMessage; // shown instead of the exception's own when not empty
    uint8_t FurtherByte = 0;
    uint8_t DialogType = 1;  // 0 none, 1 as the options, 2 message box, 3 classic, 4 detailed
    uint8_t HandlerType = 2; // 2: the component handles the exception
    uint8_t Action = 0;      // 0 none, 1 terminate, 2 restart
    bool operator==(const TTrivaneExceptionFilter&) const = default;
};

// Field values in declaration order. Secrets (the SMTP, web and proxy passwords, web settings 2
// and 7) never enter the stream: they live in the owner-only secrets file (SecretStore).
struct ModuleOptionsData {
    std::string UserEmail = "name@domain.com";
    std::string SMTPHost;
    std::string SMTPPassword, SMTPUser;
    uint16_t SMTPPort = 25;
    std::string WebURL, WebUser, WebPassword;
    uint16_t WebPort = 0;                                  // 0: the port the web URL names (or its scheme's)
    std::array<std::string, kWebSettingCount> WebSettings; // index 0 = setting 1
    uint8_t GeneralSet = 1;
    uint8_t TerminateType = 2;
    bool FreezeActivate = false;
    uint32_t FreezeTimeout = 60;
    std::string ModuleName;
    uint64_t ModuleHandle = 0;
    uint64_t ReportFieldSet = 0xFFFFFFFFFFFFull; // 48 bits
    uint8_t DialogType = 2;
    std::vector<TTrivaneExceptionFilter> ExceptionsFilters;
    std::array<std::string, kTextCount> Texts;
    std::string Language = "English";
    uint8_t FirstFlagByte = 0;
    uint8_t FiltersSwitch = 1;
    uint8_t ReportInEmailBody = 0;
    uint8_t SaveLogSwitch = 1;
    uint8_t LogSet = 0x30;
    uint16_t AttachmentSet = 0x0051;
    uint8_t InitialPage = 0;
    int32_t MaximumReports = 32;
    int32_t TerminateOfferCount = 3;
    std::string OutputPath, EmailAddresses, EmailSubject, EmailMessage;
    uint8_t EmailSendMode = 0;
    uint8_t WebSendMode = 0;
    std::string FileListSetting;
    uint16_t ExceptionDialogOptions = 0x018F;
    int32_t AutoCloseTime = 0;
    std::string SupportPageAddress;
    std::string HTMLTemplate;
    uint8_t AutomaticAction = 2;
    int32_t ErrorCountLimit = 10;
    int32_t ErrorTimeWindow = 1;
    uint8_t CallStackSet = 15;
    uint16_t BehaviourOptions = 0x0058;
    uint8_t FurtherByte = 30;
    std::string ProxyHost, ProxyPassword, ProxyUser;
    uint32_t ProxyPort = 0;
    std::string ReproduceText;
    bool Active = true;

    bool operator==(const ModuleOptionsData&) const = default;
};

class EOptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore;

class TTrivaneModuleOptions {
public:
    explicit TTrivaneModuleOptions(std::string moduleName = {});
    virtual ~TTrivaneModuleOptions() = default;
    TTrivaneModuleOptions(const TTrivaneModuleOptions&) = delete;
    TTrivaneModuleOptions& operator=(const TTrivaneModuleOptions&) = delete;

    const ModuleOptionsData& data() const { return d_; }

    virtual void SetActive(bool value);
    virtual void SetFreezeActivate(bool value);
    // Throws EOptionsError("Impossible to assign nil as TTrivaneModuleOptions.") for nullptr.
    virtual void Assign(const TTrivaneModuleOptions* source);
    virtual void SetDefaults();
    virtual void SaveToStream(std::string& stream) const;
    virtual bool SaveToFile(const std::string& fileName) const;
    // Reads the current (6000) layout; a short or malformed stream throws EOptionsError and
    // leaves the options unchanged.
    virtual void LoadFromStream(std::string_view stream);
    virtual bool LoadFromFile(const std::string& fileName);
    virtual void Publish() {}
    virtual void Reload() {}

    // One setter for every plain field; it stores and calls Changed.
    template <class T, class V>
    void Set(T ModuleOptionsData::*field, V&& value) {
        d_.*field = std::forward<V>(value);
        Changed();
    }
    void SetWebSetting(int index1, std::string value); // 1-based as the settings are named
    void SetText(int index, std::string text);
    void SetMaximumReports(int32_t value); // 0 stores 1
    void SetFilters(std::vector<TTrivaneExceptionFilter> filters);
    void AddFilter(TTrivaneExceptionFilter filter);

    void BeginUpdate() { ++updateLock_; }
    void EndUpdate();

    // Text Index with its %NAME% variables expanded.
    std::string ExpandedText(int index) const;

    // The secrets: read from and written to the owner-only store, never to the stream.
    void LoadSecrets(const SecretStore& store);
    bool SaveSecrets(SecretStore& store) const;

protected:
    void Changed();
    void EndUpdateSilently() { --updateLock_; }

private:
    ModuleOptionsData d_;
    int32_t updateLock_ = 0;
};

class SharedOptionsView;

// The live copy. Publish and Reload go through an in-process view, or, once ShareThroughMapping
// has opened it, through the module's named mapping (SharedOptions.h), where the report helper
// finds the options of the module an exception came from.
class TTrivaneModuleOptionsEx : public TTrivaneModuleOptions {
public:
    explicit TTrivaneModuleOptionsEx(std::string moduleName = {});
    ~TTrivaneModuleOptionsEx() override;
    void Publish() override;
    void Reload() override;
    // Opens the mapping of the module at moduleHandle and publishes into it; false (with why)
    // when the mapping can't be made or its name is held by one not trusted.
    bool ShareThroughMapping(uint64_t moduleHandle, std::string* why = nullptr);
    // The mapping's name, empty when the options are not shared.
    std::string SharedName() const;
    // Closes the mapping and removes its name (the finalization).
    void StopSharing();
    // Why the last change could not be published to the mapping (which keeps the one before);
    // empty when it was.
    const std::string& PublishProblem() const { return publishProblem_; }

private:
    std::unique_ptr<SharedOptionsView> view_;
    std::string publishProblem_;
};

// Owner-only per-user file of the secrets: "<config>/TrivaneLog/Secrets" (mode 0600, folder
// 0700). A file readable by group or others, or owned by someone else, is not trusted.
class SecretStore {
public:
    explicit SecretStore(std::string fileName = DefaultFileName());
    static std::string DefaultFileName();
    const std::string& fileName() const { return fileName_; }
    bool Load(); // false when missing or not trusted (the values are then empty)
    bool Save() const;
    std::string Get(const std::string& key) const;
    void Put(const std::string& key, std::string value);

private:
    std::string fileName_;
    std::vector<std::pair<std::string, std::string>> values_;
};

// The log file's path: the output path when it names a ".tvf" file, else that folder (or the
// module's folder) + fileName (empty: the module's name with ".tvf"); log set bit 3 adds "_" and
// the computer name before the extension. The folder is made and checked (CheckFilePath).
std::string ResolveLogFilePath(const TTrivaneModuleOptions& options, const std::string& fileName = {});

// The string form of the stream: 32-bit length then the bytes XOR 0x62; a final CR LF that is the
// string's first CR LF is dropped.
void WriteOptionsString(std::string& stream, std::string_view s);

// Message tables.
const std::array<std::string, kTextCount>& DefaultTexts();
struct TextIndexEntry {
    const char* Caption;
    int Index; // -1 for a group heading
};
const std::vector<TextIndexEntry>& TextIndexTable(); // 172 rows for an editor
const std::array<const char*, 48>& ReportFieldCaptions();
const std::array<const char*, 26>& VariableDescriptions();
std::string DefaultHTMLTemplate();

} // namespace qm::crash
