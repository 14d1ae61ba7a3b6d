// The payload before get_bootstrap answers, and in place of a failed answer.
export const defaultBootstrap = Object.freeze({
  signedIn: false,
  syncStatus: 'idle',
  membershipPlan: 'free',
  groups: [],
  photos: [],
  settings: {
    syncEnabled: true,
    enabledGroupIds: [],
    wallpaperMode: 'favorites_first',
    intervalMinutes: 1,
    lockscreenEnabled: true,
    screensaverEnabled: true,
    screensaverIdleMinutes: 30,
    wifiOnly: false,
    cacheLimitMb: 2048,
    autostartEnabled: false,
    screensaverPinEnabled: false,
    language: '',
    galleryLicenseAccepted: false,
    guideShown: false,
  },
})
