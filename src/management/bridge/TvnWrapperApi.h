/* The C entry points of the management library "RezoraZovov.bundle/RezoraZovov.dylib", as the
 * bridge looks them up with dlsym. The logger entry point is in logging/TvnWrapperLogger.h.
 *
 * Conventions of every entry point:
 *  - Strings are NUL-terminated UTF-8; a null pointer is "no value".
 *  - Ownership: a `const char*` result stays owned by the library (valid until the next call of the
 *    same entry point on the same thread). A `char*` result, the `data` of a TvnWrapperBuffer and
 *    the strings of a TvnWrapperError are allocated by the library with malloc() and belong to the
 *    caller, who releases them with free() (and wipes secrets first).
 *  - Dictionaries travel as the text of one JSON object; arrays as the text of one JSON array.
 *  - Certificates with their private key (client identities) travel as PKCS#12 bytes without a
 *    passphrase.
 *  - Booleans are int: 0 is NO, anything else YES.
 *  - Error out-parameters may be null; the caller zeroes the struct before the call, the library
 *    fills it when it reports a failure (code and message; the domain may be null).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvnWrapperError {
    long code;
    char* domain;
    char* message;
} TvnWrapperError;

typedef struct TvnWrapperBuffer {
    unsigned char* data;
    size_t length;
} TvnWrapperBuffer;

/* Policies, identities, versions. */
typedef const char* (*TvnWrapperGetPolicyValueFunction)(const char* policyName, void* reserved);
typedef char* (*TvnManagedUserInformationFunction)(void);  /* JSON object or null */
typedef char* (*TvnGetSharedIdentifierInfoFunction)(void); /* JSON object or null */
typedef char* (*TvnGetZulVersionInfoFunction)(void);       /* JSON object or null */
typedef int (*TvnIsAppLaunchedByTekuHomeFunction)(void);
/* On YES the identity (PKCS#12) is in `identity`; `flipped` tells whether the library switched to
 * the management companion application. */
typedef int (*TvnWrapperGetClientCertificateForLabelFunction)(const char* label, int fetchFromNetwork,
                                                              TvnWrapperBuffer* identity, int* flipped);

/* The per-application vault. Get answers YES with the value in `value`, or NO (no value, or a
 * failure reported through `error`). */
typedef int (*TvnGetValueFromVaultFunction)(const char* key, int vaultType, int entitlement,
                                            TvnWrapperBuffer* value, TvnWrapperError* error);
typedef int (*TvnSetValueInVaultFunction)(const char* key, const unsigned char* value, size_t length,
                                          int vaultType, int entitlement, TvnWrapperError* error);
typedef int (*TvnDeleteItemFromVaultFunction)(const char* key, int vaultType, int entitlement,
                                              TvnWrapperError* error);

/* Shared keychain vaults: the whole dictionary, as a JSON object. */
typedef char* (*TvnGetVaultDictionaryFromSharedKeychainFunction)(const char* vaultName,
                                                                 const char* accessGroup,
                                                                 TvnWrapperError* error);
typedef int (*TvnSaveVaultDictionaryToSharedKeychainFunction)(const char* dictionaryJson,
                                                              const char* vaultName, const char* accessGroup,
                                                              TvnWrapperError* error);
typedef int (*TvnDeleteVaultFromSharedKeychainFunction)(const char* vaultName, const char* accessGroup,
                                                        TvnWrapperError* error);

/* The gateway ticket; `errorCode` is set to 0 by the caller. */
typedef char* (*TvnWrapperGetRPBTicketFunction)(int32_t* errorCode);
typedef void (*TvnWrapperHandleRPBTicketExpirationFunction)(void);

/* Offered by the bridge, called by nothing in the application. */
typedef unsigned (*TvnInitiateZULLogonFunction)(unsigned flag);
typedef char* (*TvnQueryZULAttributeFunction)(const char* attribute, TvnWrapperError* error);
typedef char* (*TvnGetZulFeatureFlagsFunction)(void); /* JSON object */
typedef char* (*TvnWrapperGetOmbrelConnectorsFunction)(TvnWrapperError* error,
                                                       double timeout); /* JSON array */
/* The SAML token; the host name through `hostName` (caller frees). */
typedef char* (*TvnWrapperGetSmalTokenFunction)(char** hostName, int fromCache, int flip, double timeout,
                                                int32_t* errorCode);
typedef int (*TvnIsZulWindowFunction)(void* window);

/* One shared keychain vault as an object of the library ("proxy"), released with
 * "TvnTekuSharedKeyChainVaultRelease". "...UpdateItemAndSynchronize" takes the item's value as the
 * only element of a JSON array, so that any JSON value can pass. */
typedef void* (*TvnTekuSharedKeyChainVaultGetInstanceFunction)(const char* vaultName,
                                                               const char* accessGroup);
typedef void (*TvnTekuSharedKeyChainVaultReleaseFunction)(void* proxy);
typedef char* (*TvnTekuSharedKeyChainVaultStringFunction)(void* proxy); /* name, access group, data (JSON) */
typedef int (*TvnTekuSharedKeyChainVaultBoolFunction)(void* proxy);     /* exists, accessible, loaded */
typedef void (*TvnTekuSharedKeyChainVaultSetVaultDataFunction)(void* proxy, const char* dictionaryJson);
typedef int (*TvnTekuSharedKeyChainVaultActionFunction)(void* proxy,
                                                        TvnWrapperError* error); /* load, sync, delete */
typedef int (*TvnTekuSharedKeyChainVaultUpdateItemFunction)(void* proxy, const char* key,
                                                            const char* valueJson, TvnWrapperError* error);
typedef int (*TvnTekuSharedKeyChainVaultUpdateItemsFunction)(void* proxy, const char* itemsJson,
                                                             TvnWrapperError* error);

/* The application's answers to the library, registered once at start-up (a null table takes them
 * back; the library makes no call after that returned). The library calls them on a thread of its
 * choosing. The strings it passes stay its own and are valid during the call. */
typedef struct TvnWrapperCrashInfo {
    const char* crashUUID;
    const char* crashReportContent;
    const char* crashedProcessName;
} TvnWrapperCrashInfo;

typedef struct TvnWrapperAppCallbacks {
    /* The management state changed (its description, or null): the application wipes its data. */
    void (*stateDidChange)(const char* newState);
    /* The library captured a crash (null: no information). */
    void (*didGetCrashWithInfo)(const TvnWrapperCrashInfo* info);
    /* The management companion application logged the active user off. */
    void (*didLogoffActiveUser)(void);
    /* The application's resource of that name (an image name) allocated with malloc(), which the
     * library releases with free(); null: the application has none. */
    char* (*appSpecificResourceFile)(const char* resourceName);
} TvnWrapperAppCallbacks;

/* Answers YES when the library took the table (or the null table). */
typedef int (*TvnWrapperRegisterAppCallbacksFunction)(const TvnWrapperAppCallbacks* callbacks);

#ifdef __cplusplus
}
#endif
