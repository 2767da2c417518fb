// Adds a PEM certificate to the current user's trusted roots (under Wine,
// without the confirmation Windows asks for), for the HTTPS test.
//   trust_certificate CERT.pem
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_certificate CERT.pem\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened leaves the string empty, so it ends in the same message as one
    // without a certificate.
    const std::string pem((std::istreambuf_iterator<char>(in)), {});
    DWORD size = 0;
    // With no buffer this call only reports the decoded size; the second call below fills a buffer
    // of that size.
    if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                             nullptr)) {
        std::fprintf(stderr, "trust_certificate: %s holds no certificate\n", argv[1]);
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    // Replacing an existing entry lets the program run again with the same certificate without
    // failing. If the store did not open, the && skips the call and the result counts as not
    // added.
    const bool added = store && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (store) CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_certificate: not added (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
