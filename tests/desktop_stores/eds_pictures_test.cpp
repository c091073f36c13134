// Pictures of EDS contacts: the data server keeps each as a file of its own, which a fetch reads
// back into the contact; a card naming any other file gets no picture from it.
#include <gtest/gtest.h>

#include <fstream>

#include "eds_rig.h"
#include "fake_privacy.h"
#include "platform/linux/desktop_stores/eds_contact_store.h"

namespace mirl {
namespace {

TEST(EdsPictures, OnlyTheDataServersOwnPictureFilesAreRead) {
  const auto eds = test::edsConnection();
  test::freshDesktopData(*eds);
  test::TempDir elsewhere;
  const std::filesystem::path secret = elsewhere.path() / "secret.png";
  std::ofstream(secret) << "not for the assistant";
  const GObjectPtr<ESource> book(e_source_registry_ref_default_address_book(eds->registry()));
  GObjectPtr<EContact> card(e_contact_new_from_vcard(
      ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:named-file\r\nFN:Eve\r\nN:;Eve;;;\r\nPHOTO;VALUE=uri:file://" +
       secret.string() + "\r\nEND:VCARD\r\n").c_str()));
  GError* error = nullptr;
  ASSERT_TRUE(e_book_client_add_contact_sync(eds->book(book.get()), card.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                             nullptr, &error));

  auto privacy = std::make_shared<test::FakePrivacy>();
  privacy->set(PrivacyKind::contacts, AuthorizationState::authorized);
  EdsContactStore store(eds, privacy);
  const Contact eve = store.unifiedContact("named-file", KeySet{ContactKey::givenName, ContactKey::imageData});
  EXPECT_EQ(eve.givenName, "Eve");
  EXPECT_FALSE(eve.imageData);

  Contact grace = Contact::blank();
  grace.givenName = "Grace";
  grace.imageData = std::string("\x89PNG\r\n\x1a\n", 8);
  SaveRequest request;
  request.addContact(grace);
  store.execute(request);
  const Contact read = store.unifiedContact(request.additions[0].contact.identifier, KeySet{ContactKey::imageData});
  ASSERT_TRUE(read.imageData);
  EXPECT_EQ(*read.imageData, *grace.imageData);
}

}  // namespace
}  // namespace mirl
