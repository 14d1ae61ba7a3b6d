// One client function per native command, in the order of the command table.
// Components call these, never the bridge. A guarded function fails outside the
// shell with the desktop-only error; a direct one with the missing bridge's own.
import { translateCurrent } from '../i18n/current.js'
import { toAssetUrl } from './assetUrl.js'
import { desktopOnlyError, invoke, invokeCommand, isDesktopRuntime } from './bridge.js'

const isBlank = (text) => typeof text !== 'string' || text.trim() === ''

export const getBootstrap = () => invokeCommand('get_bootstrap')

export const login = (userId, password) => invokeCommand('login', { email: userId, password })

export const enterGuestMode = () => invokeCommand('enter_guest_mode')

export const signupPc = (payload) => invokeCommand('signup_pc', { payload })

export const checkUserIdAvailable = (userId) =>
  invokeCommand('check_user_id_available', { userId })

export const checkNicknameAvailable = (nickname) =>
  invokeCommand('check_nickname_available', { nickname })

function endSession(resetData) {
  return invokeCommand(resetData ? 'reset_development_data' : 'logout')
}

export const logout = () => endSession(false)

export const resetDevelopmentData = () => endSession(true)

export const syncNow = () => invoke('sync_now')

export const setWallpaper = (photoId) =>
  invokeCommand('set_wallpaper', photoId == null ? {} : { photoId })

// Settings that switch the PIN off carry the current PIN, which the native side
// checks before it saves anything.
export const saveSettings = (settings, currentPin) =>
  invokeCommand('save_settings', currentPin === undefined ? { settings } : { settings, currentPin })

export function loadRecentPhotos(page, pageSize = 50, selectedGroupIds) {
  const args = { page, pageSize }
  if (selectedGroupIds != null) args.selectedGroupIds = selectedGroupIds
  return invokeCommand('load_recent_photos', args)
}

export function loadGroupSelectedPhotos(groupId) {
  if (isBlank(groupId)) return Promise.resolve([])
  return invokeCommand('load_group_selected_photos', { groupId })
}

export const loadAllSelectedPhotos = () => invokeCommand('load_all_selected_photos')

export const loadScreensaverImages = (monitorIndex) =>
  invokeCommand('load_screensaver_images', { monitorIndex })

export const screensaverStop = () => invokeCommand('screensaver_stop')

export const screensaverActive = () => invokeCommand('screensaver_active')

export const setTrayLanguage = (language) => invokeCommand('set_tray_language', { language })

// While the PIN is on, a new one is stored only with the current one.
export const setScreensaverPin = (pin, currentPin) =>
  invokeCommand('set_screensaver_pin', currentPin === undefined ? { pin } : { pin, currentPin })

export const verifyScreensaverPin = (pin) => invokeCommand('verify_screensaver_pin', { pin })

export function saveGroupSelectedPhotos(groupId, photoIdsInOrder, allowShrink = false) {
  if (isBlank(groupId)) return Promise.resolve()
  return invokeCommand('save_group_selected_photos', { groupId, photoIdsInOrder, allowShrink })
}

export const clearWallpaperState = (photoIds) =>
  invokeCommand('clear_wallpaper_state', { photoIds })

export const loadMonitorSummaries = () => invokeCommand('load_monitor_summaries')

export const openCacheFolder = () => invokeCommand('open_cache_folder')

export function applyLockScreenNow() {
  if (!isDesktopRuntime()) return Promise.resolve(false)
  return invoke('apply_lock_screen_now')
}

export function openExternalUrl(url) {
  if (!isDesktopRuntime()) {
    window.open(url, '_blank', 'noopener,noreferrer')
    return Promise.resolve()
  }
  return invoke('open_external_url', { url })
}

// The shell serves every local file through one scheme, so the guide picture's
// path takes the same address conversion as any other picture.
export async function guideAssetPath(lang, fmt) {
  if (!isDesktopRuntime()) return null
  return toAssetUrl(await invoke('guide_asset_path', { lang, fmt }))
}

// The shell's folder chooser: one folder, or null when cancelled.
async function chooseFolder() {
  const chosen = await invoke('plugin:dialog|open', {
    directory: true,
    multiple: false,
    title: translateCurrent('window.chooseFolder'),
  })
  return typeof chosen === 'string' ? chosen : null
}

export async function addLocalFolderGroup() {
  if (!isDesktopRuntime()) return Promise.reject(desktopOnlyError())
  const folderPath = await chooseFolder()
  if (folderPath === null) return null
  return invokeCommand('add_local_folder_group', { folderPath })
}

export const refreshLocalFolderGroup = (groupId) =>
  invokeCommand('refresh_local_folder_group', { groupId })

export const removeLocalFolderGroup = (groupId) =>
  invokeCommand('remove_local_folder_group', { groupId })

export const loadGalleryPresets = () => invoke('load_gallery_presets')

export const galleryDefaultFolder = () => invoke('gallery_default_folder')

export function pickFolder() {
  if (!isDesktopRuntime()) return Promise.reject(desktopOnlyError())
  return chooseFolder()
}

export const downloadAndRegisterGallery = (categoryIds, folderPath) =>
  invoke('download_and_register_gallery', { categoryIds, folderPath })

export const acceptGalleryLicense = () => invoke('accept_gallery_license')

export const acceptTerms = (version) => invoke('accept_terms', { version })

export const markGuideShown = () => invoke('mark_guide_shown')

// Never rejects: a lost report is only worth a console line.
export async function reportInstallInfo() {
  try {
    await invokeCommand('report_install_info')
  } catch (error) {
    console.error('reportInstallInfo failed:', error)
  }
}

export const applyGalleryAsWallpaper = (folderPath, categoryIds) =>
  invoke('apply_gallery_as_wallpaper', { folderPath, categoryIds })

export const exportPrintImage = (config, dialogTitle) =>
  invoke('export_print_image', { config, dialogTitle })

export const printPhoto = (config) => invoke('print_photo', { config })

export const printTestPattern = (paperSizeId, landscape) =>
  invoke('print_test_pattern', { paperSizeId, landscape })
