import { afterEach, describe, expect, it, vi } from 'vitest'
import { setCurrentLanguage } from '../i18n/current.js'
import { commandTableNames } from '../testing/commandTable.js'
import * as client from './commands.js'

const DESKTOP_ONLY = '이 기능은 데스크톱 앱에서만 사용할 수 있습니다.'

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
  vi.restoreAllMocks()
})

function fakeBridge(reply = () => Promise.resolve('result')) {
  const bridge = { invoke: vi.fn(reply) }
  window.__TOVANEL_INTERNALS__ = bridge
  return bridge
}

const settings = { syncEnabled: true, language: 'ko' }
// The folder chooser is titled in the page's language, Korean before the first render.
const CHOOSER = { directory: true, multiple: false, title: '폴더 선택' }
const config = { photoId: 'p1', frameId: 'classic' }

// [client function, call, command, arguments sent, guarded]
const COMMANDS = [
  ['getBootstrap', () => client.getBootstrap(), 'get_bootstrap', {}, true],
  ['login', () => client.login('user1', 'pw'), 'login', { email: 'user1', password: 'pw' }, true],
  ['enterGuestMode', () => client.enterGuestMode(), 'enter_guest_mode', {}, true],
  ['signupPc', () => client.signupPc({ userId: 'u' }), 'signup_pc', { payload: { userId: 'u' } }, true],
  ['checkUserIdAvailable', () => client.checkUserIdAvailable('u'), 'check_user_id_available', { userId: 'u' }, true],
  ['checkNicknameAvailable', () => client.checkNicknameAvailable('n'), 'check_nickname_available', { nickname: 'n' }, true],
  ['logout', () => client.logout(), 'logout', {}, true],
  ['resetDevelopmentData', () => client.resetDevelopmentData(), 'reset_development_data', {}, true],
  ['syncNow', () => client.syncNow(), 'sync_now', {}, false],
  ['setWallpaper', () => client.setWallpaper(), 'set_wallpaper', {}, true],
  ['setWallpaper with an id', () => client.setWallpaper('p9'), 'set_wallpaper', { photoId: 'p9' }, true],
  ['saveSettings', () => client.saveSettings(settings), 'save_settings', { settings }, true],
  ['saveSettings with the current PIN', () => client.saveSettings(settings, '1234'), 'save_settings', { settings, currentPin: '1234' }, true],
  ['loadRecentPhotos', () => client.loadRecentPhotos(1), 'load_recent_photos', { page: 1, pageSize: 50 }, true],
  ['loadRecentPhotos with groups', () => client.loadRecentPhotos(2, 20, ['g']), 'load_recent_photos', { page: 2, pageSize: 20, selectedGroupIds: ['g'] }, true],
  ['loadGroupSelectedPhotos', () => client.loadGroupSelectedPhotos('g1'), 'load_group_selected_photos', { groupId: 'g1' }, true],
  ['loadAllSelectedPhotos', () => client.loadAllSelectedPhotos(), 'load_all_selected_photos', {}, true],
  ['loadScreensaverImages', () => client.loadScreensaverImages(1), 'load_screensaver_images', { monitorIndex: 1 }, true],
  ['screensaverStop', () => client.screensaverStop(), 'screensaver_stop', {}, true],
  ['screensaverActive', () => client.screensaverActive(), 'screensaver_active', {}, true],
  ['setTrayLanguage', () => client.setTrayLanguage('ja'), 'set_tray_language', { language: 'ja' }, true],
  ['setScreensaverPin', () => client.setScreensaverPin('1234'), 'set_screensaver_pin', { pin: '1234' }, true],
  ['setScreensaverPin with the current PIN', () => client.setScreensaverPin('5678', '1234'), 'set_screensaver_pin', { pin: '5678', currentPin: '1234' }, true],
  ['verifyScreensaverPin', () => client.verifyScreensaverPin('1234'), 'verify_screensaver_pin', { pin: '1234' }, true],
  ['saveGroupSelectedPhotos', () => client.saveGroupSelectedPhotos('g', ['a', 'b']), 'save_group_selected_photos', { groupId: 'g', photoIdsInOrder: ['a', 'b'], allowShrink: false }, true],
  ['saveGroupSelectedPhotos shrinking', () => client.saveGroupSelectedPhotos('g', [], true), 'save_group_selected_photos', { groupId: 'g', photoIdsInOrder: [], allowShrink: true }, true],
  ['clearWallpaperState', () => client.clearWallpaperState(['a']), 'clear_wallpaper_state', { photoIds: ['a'] }, true],
  ['loadMonitorSummaries', () => client.loadMonitorSummaries(), 'load_monitor_summaries', {}, true],
  ['openCacheFolder', () => client.openCacheFolder(), 'open_cache_folder', {}, true],
  ['applyLockScreenNow', () => client.applyLockScreenNow(), 'apply_lock_screen_now', {}, false],
  ['openExternalUrl', () => client.openExternalUrl('https://x.example/'), 'open_external_url', { url: 'https://x.example/' }, false],
  ['refreshLocalFolderGroup', () => client.refreshLocalFolderGroup('g'), 'refresh_local_folder_group', { groupId: 'g' }, true],
  ['removeLocalFolderGroup', () => client.removeLocalFolderGroup('g'), 'remove_local_folder_group', { groupId: 'g' }, true],
  ['loadGalleryPresets', () => client.loadGalleryPresets(), 'load_gallery_presets', {}, false],
  ['galleryDefaultFolder', () => client.galleryDefaultFolder(), 'gallery_default_folder', {}, false],
  ['downloadAndRegisterGallery', () => client.downloadAndRegisterGallery(['cats'], '/d'), 'download_and_register_gallery', { categoryIds: ['cats'], folderPath: '/d' }, false],
  ['acceptGalleryLicense', () => client.acceptGalleryLicense(), 'accept_gallery_license', {}, false],
  ['acceptTerms', () => client.acceptTerms('2026-06-26'), 'accept_terms', { version: '2026-06-26' }, false],
  ['markGuideShown', () => client.markGuideShown(), 'mark_guide_shown', {}, false],
  ['applyGalleryAsWallpaper', () => client.applyGalleryAsWallpaper('/d', ['cats']), 'apply_gallery_as_wallpaper', { folderPath: '/d', categoryIds: ['cats'] }, false],
  ['exportPrintImage', () => client.exportPrintImage(config, 'Save'), 'export_print_image', { config, dialogTitle: 'Save' }, false],
  ['printPhoto', () => client.printPhoto(config), 'print_photo', { config }, false],
  ['printTestPattern', () => client.printTestPattern('kg', true), 'print_test_pattern', { paperSizeId: 'kg', landscape: true }, false],
]

describe('inside the shell', () => {
  it.each(COMMANDS)('%s sends its command and arguments', async (_, call, command, args) => {
    const bridge = fakeBridge()
    await expect(call()).resolves.toBe('result')
    expect(bridge.invoke).toHaveBeenCalledTimes(1)
    expect(bridge.invoke).toHaveBeenCalledWith(command, args)
    // The exact JSON the shell receives: no extra or missing keys, no undefined.
    expect(JSON.stringify(bridge.invoke.mock.calls[0][1])).toBe(JSON.stringify(args))
  })

  it.each(COMMANDS)('%s passes a rejection through unchanged', async (_, call) => {
    const text = '{"code":"X","params":{"error":"e"}}'
    fakeBridge(() => Promise.reject(text))
    await expect(call()).rejects.toBe(text)
  })

  it('reach every command but the viewer ones, the ready signal and print_to_pdf', () => {
    // The program's own rows of the command table, not the shell's operations.
    const all = commandTableNames().filter((name) => !name.startsWith('plugin:'))
    const elsewhere = `notify_main_ready print_to_pdf export_image export_pdf export_ico open_image_viewer
      viewer_get_session viewer_display_src viewer_list_folder_images`.split(/\s+/)
    // Tested on their own below.
    const own = ['guide_asset_path', 'add_local_folder_group', 'report_install_info']
    const reached = new Set([...COMMANDS.map(([, , command]) => command), ...own])
    expect([...reached].sort()).toEqual(all.filter((name) => !elsewhere.includes(name)).sort())
  })

  it('guideAssetPath turns the returned path into a local-file address', async () => {
    const bridge = fakeBridge(() => Promise.resolve('/usr/share/tovanel/assets/images/quickstart_ko.webp'))
    await expect(client.guideAssetPath('ko', 'webp')).resolves.toBe(
      'asset://localhost/usr/share/tovanel/assets/images/quickstart_ko.webp',
    )
    expect(bridge.invoke).toHaveBeenCalledWith('guide_asset_path', { lang: 'ko', fmt: 'webp' })
  })

  it.each([
    ['/home/u/사진', [['plugin:dialog|open', CHOOSER], ['add_local_folder_group', { folderPath: '/home/u/사진' }]], 'result'],
    [null, [['plugin:dialog|open', CHOOSER]], null],
    [['/a', '/b'], [['plugin:dialog|open', CHOOSER]], null],
  ])('addLocalFolderGroup with the answer %j', async (answer, calls, result) => {
    const bridge = fakeBridge((name) => Promise.resolve(name === 'plugin:dialog|open' ? answer : 'result'))
    await expect(client.addLocalFolderGroup()).resolves.toBe(result)
    expect(bridge.invoke.mock.calls).toEqual(calls)
  })

  it('titles the folder chooser in the page language', async () => {
    const bridge = fakeBridge(() => Promise.resolve(null))
    setCurrentLanguage('en')
    try {
      await client.pickFolder()
    } finally {
      setCurrentLanguage('ko')
    }
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', { ...CHOOSER, title: 'Choose a folder' })
  })

  it.each([
    ['/d', '/d'],
    [undefined, null],
  ])('pickFolder with the answer %j', async (answer, result) => {
    const bridge = fakeBridge(() => Promise.resolve(answer))
    await expect(client.pickFolder()).resolves.toBe(result)
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', CHOOSER)
  })

  it('blank group ids resolve without a call', async () => {
    const bridge = fakeBridge()
    await expect(client.loadGroupSelectedPhotos('  ')).resolves.toEqual([])
    await expect(client.saveGroupSelectedPhotos('', ['a'])).resolves.toBeUndefined()
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('reportInstallInfo logs a failure and resolves', async () => {
    const bridge = fakeBridge(() => Promise.reject('offline'))
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(client.reportInstallInfo()).resolves.toBeUndefined()
    expect(bridge.invoke).toHaveBeenCalledWith('report_install_info', {})
    expect(log).toHaveBeenCalledWith('reportInstallInfo failed:', 'offline')
  })
})

describe('outside the shell', () => {
  it.each(COMMANDS.filter(([, , , , guarded]) => guarded))('%s rejects with the desktop-only text', async (_, call) => {
    await expect(call()).rejects.toThrow(DESKTOP_ONLY)
  })

  it.each(COMMANDS.filter(([name, , , , guarded]) => !guarded && !['applyLockScreenNow', 'openExternalUrl'].includes(name)))(
    '%s fails with the missing bridge itself',
    async (_, call) => {
      await expect(call()).rejects.toBeInstanceOf(TypeError)
    },
  )

  it('the folder functions, the guide picture, the lock screen and links take their own way', async () => {
    await expect(client.addLocalFolderGroup()).rejects.toThrow(DESKTOP_ONLY)
    await expect(client.pickFolder()).rejects.toThrow(DESKTOP_ONLY)
    await expect(client.guideAssetPath('ko', 'png')).resolves.toBeNull()
    await expect(client.applyLockScreenNow()).resolves.toBe(false)
    await expect(client.loadGroupSelectedPhotos('')).resolves.toEqual([])
    await expect(client.saveGroupSelectedPhotos(' ', [])).resolves.toBeUndefined()
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await expect(client.openExternalUrl('https://x.example/ko/')).resolves.toBeUndefined()
    expect(open).toHaveBeenCalledWith('https://x.example/ko/', '_blank', 'noopener,noreferrer')
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(client.reportInstallInfo()).resolves.toBeUndefined()
    expect(log.mock.calls[0][1].message).toBe(DESKTOP_ONLY)
  })
})
