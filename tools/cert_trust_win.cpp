#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tools/cert_trust.h"

namespace VuzErurid::Controller {
namespace {

// The DER bytes of the first certificate in a PEM file.
std::vector<BYTE> ReadPem(const std::string& pemPath) {
  std::ifstream file(pemPath, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (pem.empty() || !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                             nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

HCERTSTORE OpenRootStore() {
  return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

}  // namespace

TrustResult TrustTestAuthority(const std::string& pemPath) {
  const std::vector<BYTE> der = ReadPem(pemPath);
  if (der.empty()) return TrustResult::Failed;
  const HCERTSTORE store = OpenRootStore();
  if (store == nullptr) return TrustResult::Failed;
  const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                        static_cast<DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  ::CertCloseStore(store, 0);
  return added ? TrustResult::Done : TrustResult::Failed;
}

TrustResult UntrustTestAuthority(const std::string& pemPath) {
  const std::vector<BYTE> der = ReadPem(pemPath);
  if (der.empty()) return TrustResult::Failed;
  const PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                               static_cast<DWORD>(der.size()));
  if (wanted == nullptr) return TrustResult::Failed;
  const HCERTSTORE store = OpenRootStore();
  bool removed = false;
  if (store != nullptr) {
    const PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                              wanted, nullptr);
    // Deleting frees the found context; a certificate that is not there counts as removed.
    removed = found == nullptr || ::CertDeleteCertificateFromStore(found);
    ::CertCloseStore(store, 0);
  }
  ::CertFreeCertificateContext(wanted);
  return removed ? TrustResult::Done : TrustResult::Failed;
}

}  // namespace VuzErurid::Controller
