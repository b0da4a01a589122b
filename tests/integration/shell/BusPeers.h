#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace pictova::testing {

// A peer that owns a well-known name on the session bus and serves one object, answering from
// the default main context (the test runs it with runMainLoopUntil).
class BusPeer {
 public:
  BusPeer(const char* name, const char* path, const char* introspection);
  virtual ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  // False when the name could not be had within the deadline.
  bool waitUntilOwned();

 protected:
  virtual void call(const std::string& sender, const std::string& method, GVariant* parameters,
                    GDBusMethodInvocation* invocation) = 0;
  virtual GVariant* property(const std::string& name) = 0;

 private:
  static void onBus(GDBusConnection* connection, const char* name, void* self);
  static void onNameAcquired(GDBusConnection* connection, const char* name, void* self);
  static void onNameLost(GDBusConnection* connection, const char* name, void* self);

  std::string path_;
  GDBusNodeInfo* node_ = nullptr;

 protected:
  GDBusConnection* connection_ = nullptr;

 private:
  unsigned owner_ = 0;
  unsigned registration_ = 0;
  bool owned_ = false;
  bool lost_ = false;
};

// The tray host's side of the StatusNotifierItem protocol: items register with it.
class FakeStatusNotifierWatcher final : public BusPeer {
 public:
  FakeStatusNotifierWatcher();
  struct Registration {
    std::string sender;   // the item's connection
    std::string service;  // what it registered: its object path or a bus name
  };
  const std::vector<Registration>& registrations() const { return registrations_; }

 private:
  void call(const std::string& sender, const std::string& method, GVariant* parameters,
            GDBusMethodInvocation* invocation) override;
  GVariant* property(const std::string& name) override;

  std::vector<Registration> registrations_;
};

// A file manager's org.freedesktop.FileManager1: remembers the folders and the files it was
// asked to show.
class FakeFileManager final : public BusPeer {
 public:
  FakeFileManager();
  const std::vector<std::string>& shownFolders() const { return shown_; }
  const std::vector<std::string>& shownItems() const { return shownItems_; }

 private:
  void call(const std::string& sender, const std::string& method, GVariant* parameters,
            GDBusMethodInvocation* invocation) override;
  GVariant* property(const std::string&) override { return nullptr; }

  std::vector<std::string> shown_;
  std::vector<std::string> shownItems_;
};

// A desktop's notification server (org.freedesktop.Notifications): remembers what it was asked
// to show, and can press a notification's button.
class FakeNotificationServer final : public BusPeer {
 public:
  struct Notification {
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label...
    unsigned id = 0;
    std::string sender;
  };
  FakeNotificationServer();
  const std::vector<Notification>& notifications() const { return notifications_; }
  // The user presses the button of that key.
  void invoke(const Notification& notification, const std::string& actionKey);

 private:
  void call(const std::string& sender, const std::string& method, GVariant* parameters,
            GDBusMethodInvocation* invocation) override;
  GVariant* property(const std::string&) override { return nullptr; }

  std::vector<Notification> notifications_;
};

}  // namespace pictova::testing
