#include "stores/dav/dav_url.h"

#include <gtest/gtest.h>

namespace tidewell::dav {
namespace {

TEST(DavRoot, GivesTheStoreIdForm) {
  const struct {
    const char* given;
    const char* root;  // "" for none
  } rows[] = {
      {"HTTPS://Dav.Example.ORG:443/Dav/Me", "https://dav.example.org/Dav/Me/"},
      {"http://localhost:80//", "http://localhost/"},
      {"http://127.0.0.1:5232/me///", "http://127.0.0.1:5232/me/"},
      {"https://u:secret@h.example/c/?q=1#f", "https://h.example/c/"},
      {"https://h.example", "https://h.example/"},
      {"/home/me/.contacts", ""},
      {"dav.example.org", ""},
      {"ftp://h.example/", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DavRoot(row.given).value_or(""), row.root) << row.given;
  }
}

TEST(HrefInside, KeepsEveryHrefInsideItsCollection) {
  const std::string c = "https://h.example/dav/me/contacts/";
  const struct {
    const char* href;
    const char* url;  // "" for refused
  } rows[] = {
      {"/dav/me/contacts/a.vcf", "https://h.example/dav/me/contacts/a.vcf"},
      {"a%20b.vcf", "https://h.example/dav/me/contacts/a%20b.vcf"},
      {"https://H.EXAMPLE:443/dav/me/contacts/b.vcf",
       "https://H.EXAMPLE:443/dav/me/contacts/b.vcf"},
      {"/dav/me/contacts/", ""},
      {"/dav/me/contacts", ""},
      {"/dav/me/contacts-old/a.vcf", ""},
      {"/dav/me/other/a.vcf", ""},
      {"https://evil.example/dav/me/contacts/a.vcf", ""},
      {"http://h.example/dav/me/contacts/a.vcf", ""},
      {"https://h.example:8443/dav/me/contacts/a.vcf", ""},
      {"/dav/me/contacts/../secret.vcf", ""},
      {"/dav/me/contacts/%2e%2E/secret.vcf", ""},
      {"/dav/me/contacts/./a.vcf", ""},
      {"/dav/me/contacts/%2E/a.vcf", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HrefInside(c, row.href).value_or(""), row.url) << row.href;
  }
}

}  // namespace
}  // namespace tidewell::dav
