// The desktop entry, metainfo and .deb are written from packaging's copy of
// the identity; it must be the one the program carries.

#include <gtest/gtest.h>

#include "manifest/app_context.h"
#include "packaging_identity.h"

namespace velvane {
namespace {

TEST(PackagingIdentity, EqualsTheProgramsIdentity) {
  auto context = build_app_context();
  ASSERT_TRUE(context);
  const AppIdentity& identity = context->identity;
  EXPECT_EQ(identity.product_name, PACKAGING_PRODUCT_NAME);
  EXPECT_EQ(identity.version, *parse_semantic_version(PACKAGING_VERSION));
  EXPECT_EQ(identity.identifier, PACKAGING_IDENTIFIER);
  EXPECT_EQ(identity.author, PACKAGING_AUTHOR);
  EXPECT_EQ(identity.description, PACKAGING_DESCRIPTION);
  EXPECT_EQ(identity.package_name, PACKAGING_PACKAGE_NAME);
}

}  // namespace
}  // namespace velvane
