// The message tables: the same keys and placeholders in every language, the
// texts fixed for us, and a text for every key the pages and the native side use.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { REGIONS } from '../account/regions.js'
import { errorText } from '../api/bridge.js'
import { FILTERS, FRAME_CATEGORIES, FRAMES, PAPER_SIZES, PRINT_QUALITIES } from '../print/printCatalog.js'
import { IDLE_MINUTES, INTERVALS } from '../settings/SettingsPanel.jsx'
import { translate } from './language.js'
import { LANGUAGE_NAMES, MESSAGES, SUPPORTED_LANGUAGES } from './messages/index.js'

const here = path.dirname(fileURLToPath(import.meta.url))
const uiSource = path.join(here, '..')
const nativeSource = path.join(here, '..', '..', '..', 'src')

// Every table has the keys of the Korean one, in its order.
const KEYS = Object.keys(MESSAGES.ko)

const placeholders = (text) => [...new Set(text.match(/\{\w*\}/g) ?? [])].sort()

function sourceFiles(folder, keep) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && keep(entry.name))
    .map((entry) => path.join(entry.parentPath, entry.name))
}

describe('the message tables', () => {
  it('hold the same keys in the same order in all four languages, none empty', () => {
    expect(Object.keys(MESSAGES)).toEqual(SUPPORTED_LANGUAGES)
    expect(KEYS.length).toBeGreaterThan(100)
    for (const lang of SUPPORTED_LANGUAGES) {
      expect(Object.keys(MESSAGES[lang]), lang).toEqual(KEYS)
      const empty = Object.entries(MESSAGES[lang]).filter(([, text]) => typeof text !== 'string' || text.trim() === '')
      expect(empty, lang).toEqual([])
    }
  })

  it('hold the same placeholders for a key in every language', () => {
    const differing = KEYS.filter((key) => {
      const korean = placeholders(MESSAGES.ko[key]).join()
      return SUPPORTED_LANGUAGES.some((lang) => placeholders(MESSAGES[lang][key]).join() !== korean)
    })
    expect(differing).toEqual([])
  })

  // The placeholders the native error parameters fill.
  it.each([
    ['error', 'AUTH_LOGIN_REQUEST_FAILED AUTH_SIGNUP_REQUEST_FAILED DEV_RESET_FAILED SYNC_HTTP_CLIENT_INIT_FAILED WALLPAPER_WORKER_FAILED WALLPAPER_DOWNLOAD_CLIENT_INIT_FAILED CACHE_FOLDER_OPEN_FAILED FOLDER_LOCAL_GROUP_INSERT_FAILED FOLDER_LOCAL_PHOTOS_INSERT_FAILED FOLDER_GROUP_PATH_LOAD_FAILED FOLDER_LOCAL_PHOTOS_UPDATE_FAILED FOLDER_GROUP_PHOTO_COUNT_UPDATE_FAILED FOLDER_LOCAL_GROUP_DELETE_FAILED WALLPAPER_ORIGINAL_DOWNLOAD_FAILED WALLPAPER_ORIGINAL_PERSIST_FAILED SYNC_PHOTOS_URL_BUILD_FAILED SYNC_PHOTOS_REQUEST_FAILED SYNC_PHOTOS_RESPONSE_PARSE_FAILED SYNC_FAILED_DETAIL AUTH_GROUPS_REQUEST_FAILED AUTH_TOKEN_REFRESH_REQUEST_FAILED AUTH_GROUP_COVER_DOWNLOAD_FAILED AUTH_GROUP_COVER_READ_FAILED AUTH_GROUP_COVER_CACHE_DIR_FAILED AUTH_GROUP_COVER_SAVE_FAILED UPDATE_DOWNLOAD_FAILED UPDATE_NETWORK_ERROR PRINT_PRINTER_OPEN_FAILED PRINT_JOB_CREATE_FAILED PRINT_PDF_OPEN_FAILED'],
    ['status', 'AUTH_LOGIN_FAILED_STATUS_ONLY AUTH_SIGNUP_FAILED_STATUS_ONLY SYNC_PHOTOS_RESPONSE_NOT_SUCCESS AUTH_GROUPS_LOAD_FAILED AUTH_TOKEN_REFRESH_FAILED AUTH_GROUP_COVER_DOWNLOAD_NOT_OK'],
    ['message status', 'AUTH_LOGIN_FAILED AUTH_SIGNUP_FAILED'],
    ['error field', 'AUTH_DUP_CHECK_REQUEST_FAILED'],
    ['field status', 'AUTH_DUP_CHECK_FAILED'],
    ['field', 'AUTH_DUP_CHECK_RESPONSE_INVALID AUTH_DUP_CHECK_AVAILABILITY_MISSING'],
    ['store', 'AUTH_KEYRING_OPEN_FAILED AUTH_KEYRING_WRITE_FAILED'],
    ['count', 'SYNC_LOADED_GROUPS_COUNT'],
    ['current total', 'SYNC_DOWNLOADING_THUMB SYNC_DOWNLOADING_ORIGINAL WALLPAPER_RENDERING'],
    ['groupName', 'SYNC_LOADING_GROUP_PHOTOS'],
    ['error requestName', 'SYNC_TOKEN_REFRESH_FAILED_DETAIL'],
    ['photoId', 'PRINT_PHOTO_NOT_FOUND PRINT_PHOTO_NO_LOCAL_FILE'],
    ['code', 'PRINT_SHELL_EXECUTE_FAILED'],
    ['path', 'WALLPAPER_FILE_NOT_EXISTS'],
    ['advice cause monitor', 'WALLPAPER_MONITOR_NOT_SET'],
    ['advice cause', 'WALLPAPER_DESKTOP_NOT_SET LOCK_SCREEN_NOT_SET'],
    ['seconds', 'SCREENSAVER_PIN_WAIT'],
  ])('errors with {%s}: %s', (names, codes) => {
    const wanted = names.split(' ').map((name) => `{${name}}`)
    for (const code of codes.split(' ')) {
      expect(placeholders(MESSAGES.ko[`errors.${code}`]), code).toEqual(wanted)
    }
  })

  it('give the other error codes no placeholders', () => {
    const listed = new Set(
      'AUTH_LOGIN_REQUEST_FAILED AUTH_SIGNUP_REQUEST_FAILED DEV_RESET_FAILED SYNC_HTTP_CLIENT_INIT_FAILED WALLPAPER_WORKER_FAILED WALLPAPER_DOWNLOAD_CLIENT_INIT_FAILED CACHE_FOLDER_OPEN_FAILED FOLDER_LOCAL_GROUP_INSERT_FAILED FOLDER_LOCAL_PHOTOS_INSERT_FAILED FOLDER_GROUP_PATH_LOAD_FAILED FOLDER_LOCAL_PHOTOS_UPDATE_FAILED FOLDER_GROUP_PHOTO_COUNT_UPDATE_FAILED FOLDER_LOCAL_GROUP_DELETE_FAILED WALLPAPER_ORIGINAL_DOWNLOAD_FAILED WALLPAPER_ORIGINAL_PERSIST_FAILED SYNC_PHOTOS_URL_BUILD_FAILED SYNC_PHOTOS_REQUEST_FAILED SYNC_PHOTOS_RESPONSE_PARSE_FAILED SYNC_FAILED_DETAIL AUTH_GROUPS_REQUEST_FAILED AUTH_TOKEN_REFRESH_REQUEST_FAILED AUTH_GROUP_COVER_DOWNLOAD_FAILED AUTH_GROUP_COVER_READ_FAILED AUTH_GROUP_COVER_CACHE_DIR_FAILED AUTH_GROUP_COVER_SAVE_FAILED UPDATE_DOWNLOAD_FAILED UPDATE_NETWORK_ERROR PRINT_PRINTER_OPEN_FAILED PRINT_JOB_CREATE_FAILED PRINT_PDF_OPEN_FAILED AUTH_LOGIN_FAILED_STATUS_ONLY AUTH_SIGNUP_FAILED_STATUS_ONLY SYNC_PHOTOS_RESPONSE_NOT_SUCCESS AUTH_GROUPS_LOAD_FAILED AUTH_TOKEN_REFRESH_FAILED AUTH_GROUP_COVER_DOWNLOAD_NOT_OK AUTH_LOGIN_FAILED AUTH_SIGNUP_FAILED AUTH_DUP_CHECK_REQUEST_FAILED AUTH_DUP_CHECK_FAILED AUTH_DUP_CHECK_RESPONSE_INVALID AUTH_DUP_CHECK_AVAILABILITY_MISSING AUTH_KEYRING_OPEN_FAILED AUTH_KEYRING_WRITE_FAILED SYNC_LOADED_GROUPS_COUNT SYNC_DOWNLOADING_THUMB SYNC_DOWNLOADING_ORIGINAL WALLPAPER_RENDERING SYNC_LOADING_GROUP_PHOTOS SYNC_TOKEN_REFRESH_FAILED_DETAIL PRINT_PHOTO_NOT_FOUND PRINT_PHOTO_NO_LOCAL_FILE PRINT_SHELL_EXECUTE_FAILED WALLPAPER_FILE_NOT_EXISTS WALLPAPER_MONITOR_NOT_SET WALLPAPER_DESKTOP_NOT_SET LOCK_SCREEN_NOT_SET SCREENSAVER_PIN_WAIT'.split(
        ' ',
      ),
    )
    const others = KEYS.filter((key) => key.startsWith('errors.') && !listed.has(key.slice(7)))
    expect(others.filter((key) => placeholders(MESSAGES.ko[key]).length > 0)).toEqual([])
  })

  it('keep the one text of several lines with its line breaks', () => {
    for (const lang of SUPPORTED_LANGUAGES) {
      const lines = MESSAGES[lang]['app.removeGroupMsg'].split('\n')
      expect(lines, lang).toHaveLength(5)
      expect(lines[1], lang).toBe('')
    }
    const multiLine = KEYS.filter((key) => SUPPORTED_LANGUAGES.some((lang) => MESSAGES[lang][key].includes('\n')))
    expect(multiLine).toEqual(['app.removeGroupMsg'])
  })

  it('name each language in itself', () => {
    expect(LANGUAGE_NAMES).toEqual({ ko: '한국어', en: 'English', ja: '日本語', zh: '中文' })
  })
})

// Texts fixed for us: Korean (null where only English is given) and English.
const QUOTED = [
  ['common.confirm', '확인', 'OK'],
  ['common.cancel', '취소', 'Cancel'],
  ['common.close', '닫기', 'Close'],
  ['common.working', '작업 중', 'Working'],
  ['msgType.success', '성공', 'Success'],
  ['msgType.error', '오류', 'Error'],
  ['msgType.warning', '경고', 'Warning'],
  ['msgType.info', '안내', 'Notice'],
  ['login.idLength', '아이디는 5자 이상 15자 이하여야 합니다.', 'Username must be 5 to 15 characters.'],
  ['login.signupLink', null, 'Sign up'],
  ['signup.subtitle', 'Tovanel의 회원이 되어 다양한 기능을 경험해보세요.', 'Become a Tovanel member and enjoy all the features.'],
  ['signup.userIdPlaceholder', '영문, 숫자, 특수문자 조합 (5~15자)', 'Letters, numbers, symbols (5–15 chars)'],
  ['signup.passwordPlaceholder', '영문, 숫자, 특수문자 포함 (5~20자)', 'Letters, numbers, symbols (5–20 chars)'],
  ['signup.phoneInvalid', '010-XXXX-XXXX 형식으로 입력하세요.', 'Enter in the format 010-XXXX-XXXX.'],
  ['region.서울특별시', '서울특별시', 'Seoul'],
  ['region.제주특별자치도', '제주특별자치도', 'Jeju'],
  ['wallpaper.heroTitle', null, 'Turn precious moments into your daily backdrop — shared photos fill your screen.'],
  ['wallpaper.statusLabel', null, 'Status'],
  ['wallpaper.syncing', null, 'Syncing'],
  ['wallpaper.applyingWallpaper', null, 'Applying wallpaper'],
  ['wallpaper.totalGroups', null, 'Total groups'],
  ['wallpaper.photoMetadata', null, 'Photo metadata'],
  ['wallpaper.changeNow', '지금 바탕화면 변경', 'Change wallpaper now'],
  ['wallpaper.sync', null, 'Sync'],
  ['wallpaper.syncPcTitle', 'PC 사용자는 사용할 수 없습니다.', 'Not available for PC users'],
  ['wallpaper.syncPcMessage', '앱을 동시에 사용해야 동기화가 됩니다.', 'The mobile app must be used alongside for sync to work.'],
  ['wallpaper.slideshow', null, 'Slideshow'],
  ['wallpaper.print', null, 'Print photo'],
  ['wallpaper.contactUs', null, 'Contact'],
  ['wallpaper.privacyPolicy', null, 'Privacy Policy'],
  ['wallpaper.howToUse', null, 'How to use'],
  ['wallpaper.update', null, 'Update'],
  ['guide.hdToggle', '표시 형식 (동영상 / 이미지)', 'Display format (Video / Image)'],
  ['groups.tabAll', '전체 ({count})', 'All ({count})'],
  ['groups.metaRemote', '사진 {count}장 · 멤버 {members}명 · {ownership}', '{count} photos · {members} members · {ownership}'],
  ['photos.pageInfo', '{total}개 중 {page} / {totalPages}페이지', 'Page {page} / {totalPages} of {total}'],
  ['photos.noCaption', '캡션 없음', 'No caption'],
  ['photos.confirmCancelMsg', '선택한 {count}장의 사진 선택을 취소하면 이미 생성된 바탕화면 이미지도 함께 삭제됩니다. 계속하시겠습니까?', 'Deselecting {count} photo(s) will also delete the wallpaper images already generated from them. Continue?'],
  ['slideshow.ariaLabel', '{title} 슬라이드쇼', '{title} slideshow'],
  ['slideshow.autoPlaying', '자동 재생 중', 'Auto-playing'],
  ['slideshow.autoPlay', '자동 재생', 'Auto-play'],
  ['slideshow.prevPhoto', '이전 사진', 'Previous photo'],
  ['slideshow.nextPhoto', '다음 사진', 'Next photo'],
  ['slideshow.downloadingOriginal', '원본 다운로드 중…', 'Downloading original…'],
  ['slideshow.thumbsAria', '슬라이드쇼 썸네일 목록', 'Slideshow thumbnail list'],
  ['slideshow.thumbSelectAria', '{index}번째 사진 선택', 'Select photo {index}'],
  ['slideshowNotice.title', '잠금화면 안내', 'Lock screen guide'],
  ['settings.intervalDesc', '0분이면 자동 배경화면 변경을 사용하지 않습니다.', 'Set to 0 minutes to disable automatic wallpaper changes.'],
  ['settings.interval60', '1시간', '1 hour'],
  ['settings.idle30', '30분', '30 min'],
  ['settings.pinNewDesc', '4자리 숫자 PIN을 입력하세요.', 'Enter a 4-digit PIN.'],
  ['settings.toggleAria', '{title} {state}', '{title} {state}'],
  ['settings.checkingUpdate', null, 'Checking...'],
  ['membership.badgeFreeLimit', '무료 · 최대 {limit}장', 'Free · up to {limit}'],
  ['membership.upgradeBody', '현재 무료 플랜에서는 사진을 최대 {limit}장까지 선택할 수 있습니다.', 'Free plan allows up to {limit} photos in total.'],
  ['screensaver.pinTitle', 'PIN을 입력하세요', 'Enter your PIN'],
  ['screensaver.pinError', '잘못된 PIN입니다', 'Incorrect PIN'],
  ['app.unknownError', '알 수 없는 오류가 발생했습니다.', 'An unknown error occurred.'],
  ['app.bootstrapError', '초기 상태를 불러오지 못했습니다.', 'Failed to load the initial state.'],
  ['app.screensaverNoImageTitle', '스크린세이버에 사용할 이미지가 없습니다', 'No images available for the screensaver'],
  ['app.screensaverNoImageMsg', '사진을 선택하고 바탕화면을 한 번 적용하면 스크린세이버 이미지가 준비됩니다.', 'Select photos and apply the wallpaper once to prepare screensaver images.'],
  ['app.pcFolderGroupFallback', 'PC 폴더 그룹', 'PC folder group'],
  ['app.removeGroupTitle', 'PC 폴더 그룹 삭제', 'Delete PC folder group'],
  ['app.groupDeleted', '그룹이 삭제되었습니다.', 'Group deleted.'],
  ['app.deleteFailed', '삭제 실패', 'Delete failed'],
  ['app.deleteFailedMsg', '그룹을 삭제하는 중 오류가 발생했습니다.', 'An error occurred while deleting the group.'],
  ['app.noSelectedTitle', '선택된 사진이 없습니다', 'No photos selected'],
  ['app.noSelectedMsg', '오른쪽 패널에서 슬라이드쇼에 포함할 사진을 선택해 주세요.', 'Please select photos to include in the slideshow from the right panel.'],
  ['app.starting', '시작 중...', 'Starting...'],
  ['app.selectedGroupFallback', '선택한 그룹', 'Selected group'],
  ['app.lastSyncLine', '{user} - 마지막 동기화 {time}', '{user} - Last sync {time}'],
  ['app.user', '사용자', 'User'],
  ['app.guest', '게스트', 'Guest'],
  ['app.syncNone', '없음', 'None'],
  ['app.panelExpand', '패널 펼치기', 'Expand panel'],
  ['app.panelCollapse', '패널 접기', 'Collapse panel'],
  ['app.changeWallpaperTitle', '바탕화면 변경', 'Change wallpaper'],
  ['app.changeWallpaperMsg', '선택한 사진으로 지금 바탕화면을 변경할까요?', 'Change the wallpaper now with the selected photos?'],
  ['app.wallpaperPreparing', '바탕화면 준비 중', 'Preparing wallpaper'],
  ['app.wallpaperPreparingDetail', '선택 사진과 모니터 정보를 확인하는 중입니다.', 'Checking selected photos and monitor info.'],
  ['app.wallpaperChanged', '바탕화면이 변경되었습니다.', 'Wallpaper changed.'],
  ['app.wallpaperFailedTitle', '바탕화면 변경 실패', 'Wallpaper change failed'],
  ['app.wallpaperPartialTitle', '바탕화면 일부만 변경됨', 'Wallpaper partially changed'],
  ['app.wallpaperSkippedMsg', '{count}개 이미지를 불러올 수 없어 건너뛰었습니다: {files}', '{count} image(s) could not be loaded and were skipped: {files}'],
  ['app.wallpaperFailedMsg', '바탕화면을 변경하는 중 오류가 발생했습니다.', 'An error occurred while changing the wallpaper.'],
  ['error.loginFailedCode', '로그인에 실패했습니다. 서버 응답 코드: {status}', 'Sign-in failed. Server response code: {status}'],
  ['errors.AUTH_INPUT_MISSING', '아이디 또는 비밀번호를 입력하세요.', 'Please enter your username or password.'],
  ['errors.AUTH_USER_NOT_FOUND', '회원 가입이 되지 않았습니다.', 'This account is not registered.'],
  ['errors.AUTH_INVALID_PASSWORD', '비밀번호가 일치하지 않습니다.', 'The password is incorrect.'],
  ['errors.AUTH_LOGIN_FAILED', '로그인 실패 ({status}): {message}', 'Sign-in failed ({status}): {message}'],
  ['errors.AUTH_LOGIN_FAILED_STATUS_ONLY', '로그인 실패 (서버 응답 코드: {status})', 'Sign-in failed (server response code: {status})'],
  ['errors.AUTH_DUP_CHECK_FAILED', '{field} 중복확인 실패 (서버 응답 코드: {status})', '{field} availability check failed (server response code: {status})'],
  ['errors.AUTH_KEYRING_WRITE_FAILED', '{store} 저장에 실패했습니다.', 'Failed to save the {store} keychain entry.'],
  ['errors.STATE_LOCK_FAILED', '상태 초기화에 실패했습니다.', 'Failed to initialize app state.'],
  ['errors.APP_DATA_INIT_FAILED', '앱 데이터 폴더를 준비하지 못했습니다.', 'Failed to prepare the app data folder.'],
  ['errors.SYNC_DOWNLOADING_THUMB', '썸네일 다운로드 중 {current} / {total}', 'Downloading thumbnails {current} / {total}'],
  ['errors.SYNC_COMPLETED', '동기화가 완료되었습니다.', 'Sync completed.'],
  ['errors.WALLPAPER_WORKER_FAILED', '바탕화면 작업이 실패했습니다: {error}', 'Wallpaper worker failed: {error}'],
  ['errors.WALLPAPER_RENDERING', '렌더링 중 {current}/{total}', 'Rendering {current}/{total}'],
  ['errors.USER_NOT_SIGNED_IN', '로그인이 필요합니다.', 'Sign-in required.'],
  ['errors.SETTINGS_SAVE_FAILED', '설정 저장에 실패했습니다.', 'Failed to save settings.'],
  ['errors.SETTINGS_LOAD_FAILED', '설정을 불러오지 못했습니다.', 'Failed to load settings.'],
  ['errors.GALLERY_SEARCH_REQUEST_FAILED', '사진 서비스에 연결할 수 없습니다 — 인터넷 연결을 확인하고 다시 시도해 주세요.', 'The picture service cannot be reached — check the internet connection and try again.'],
  ['errors.GALLERY_SEARCH_NO_RESULTS', '선택한 카테고리에서 사진을 찾거나 받지 못했습니다 — 잠시 후 다시 시도하거나 다른 카테고리를 골라 주세요.', 'No pictures could be found or downloaded for the chosen categories — try again later or choose other categories.'],
  ['errors.SERVICE_UNREACHABLE', '서비스에 연결할 수 없습니다 — 인터넷 연결을 확인해 주세요.', 'Cannot reach the service — check the internet connection.'],
  ['errors.SERVICE_NO_ANSWER', '서비스가 응답하지 않았습니다 — 잠시 후 다시 시도해 주세요.', 'The service did not answer — try again later.'],
  ['errors.FOLDER_INVALID_OR_INACCESSIBLE', '선택한 경로가 폴더가 아니거나 접근할 수 없습니다.', 'The selected path is not a folder or is inaccessible.'],
  ['errors.FOLDER_NOT_EXISTS_OR_MOVED', '폴더가 존재하지 않거나 이동되었습니다.', 'The folder does not exist or has been moved.'],
  ['errors.PRINT_PHOTO_NOT_FOUND', '사진을 찾을 수 없습니다: {photoId}', 'Photo not found: {photoId}'],
  ['errors.SCREENSAVER_NO_MONITORS', '모니터를 찾을 수 없습니다.', 'No monitors were found.'],
  ['errors.WALLPAPER_NO_SAVED_SELECTED', '바탕화면 생성용 선택 사진이 없습니다.', 'No saved selected photos were found for wallpaper generation.'],
  ['errors.WALLPAPER_FILE_NOT_EXISTS', '바탕화면 파일이 존재하지 않습니다: {path}', 'Wallpaper file does not exist: {path}'],
  ['errors.SYNC_LOADING_GROUPS', '그룹 목록을 불러오는 중...', 'Loading groups...'],
  ['errors.SYNC_LOADING_GROUP_PHOTOS', '{groupName} 그룹의 사진을 불러오는 중...', 'Loading photos for group {groupName}...'],
  ['errors.SYNC_TOKEN_REFRESH_FAILED_DETAIL', '{requestName} 토큰 갱신 실패: {error}', '{requestName} token refresh failed: {error}'],
  ['errors.SYNC_FAILED_DETAIL', '동기화 실패: {error}', 'Sync failed: {error}'],
  ['errors.UNKNOWN', '알 수 없는 오류가 발생했습니다.', 'An unknown error occurred.'],
  ['update.modalTitle', 'Tovanel Desktop 업데이트', 'Tovanel Desktop Update'],
  ['update.bannerAvailable', '새 버전 {version} 사용 가능', 'New version {version} available'],
  ['update.versionFromTo', '{current} → {next}', '{current} → {next}'],
  ['update.notesTitle', '변경 사항', 'Release notes'],
  ['update.actionInstallNow', '지금 설치', 'Install now'],
  ['update.actionLater', '나중에', 'Later'],
  ['update.actionSkip', '이 버전 건너뛰기', 'Skip this version'],
  ['update.checking', '업데이트 확인 중...', 'Checking for updates...'],
  ['update.upToDate', '최신 버전입니다.', 'You\'re up to date.'],
  ['update.downloading', '다운로드 중... {downloaded}MB / {total}MB', 'Downloading... {downloaded}MB / {total}MB'],
  ['update.installing', '설치 준비 중... 잠시 후 앱이 재시작됩니다.', 'Preparing to install... The app will restart in a moment.'],
  ['update.relaunchHint', '업데이트 후 자동으로 재시작됩니다. 작업을 저장해 주세요.', 'The app will restart automatically. Please save your work.'],
  ['update.downloadFailedRetry', '다운로드 실패. 다시 시도하시겠습니까?', 'Download failed. Retry?'],
  ['print.exportDialogTitle', null, 'Save print file'],
  ['print.compareHint', '꾹 누르면 원본 비교', 'Hold to compare original'],
  ['print.dpiWarn', '해상도 부족', 'Low resolution'],
  ['print.dpiNote', '300 DPI 고품질 JPEG로 내보냅니다', 'Exports as 300 DPI high-quality JPEG'],
  ['print.exportSuccess', '저장 완료: {path}', 'Saved: {path}'],
  ['print.exportError', null, 'Export error: {error}'],
  ['print.printTitle', 'OS 인쇄 다이얼로그 열기', 'Open the OS print dialog'],
  ['print.printError', '인쇄 오류: {error}', 'Print error: {error}'],
  ['print.dpiWarnTitle', '원본 해상도 부족 — 인쇄 시 흐릿할 수 있음', 'Source resolution too low — may look blurry when printed'],
  ['print.finalPreview.hint', '💡 좌측 액자가 잘리면 좌측 마진을 늘리세요', '💡 If the left frame is cut off, increase the left margin'],
  ['print.finalPreview.autoMarginHint', '💡 입력값이 그대로 반영됩니다. 0mm 입력 시에만 안전판으로 1mm로 자동 보정됩니다.', '💡 Your input is applied as-is. Only 0mm is clamped up to 1mm as a safety net.'],
  ['print.finalPreview.testPattern', '🖨 프린터 측정 패턴 인쇄', '🖨 Print Printer Measurement Pattern'],
  ['print.finalPreview.markerLegend', '점선 = 인쇄 안전 영역 (이 영역 안쪽으로 출력됩니다)', 'Dashed line = printable area (your content prints inside this box)'],
  ['print.finalPreview.paperDefaultsTitle', '종이별 기본값 (HP 사진 프린터 실측 기준)', 'Defaults per paper (HP photo printer baseline)'],
  ['print.finalPreview.paperDefaultsKgName', 'KG 엽서 (4×6)', 'KG postcard (4×6)'],
  ['print.finalPreview.paperDefaultsKgValues', '상 1 · 우 5 · 하 1 · 좌 2', 'T 1 · R 5 · B 1 · L 2'],
  ['print.finalPreview.paperDefaults2LName', '2L판 (5R, 5×7)', '2L (5R, 5×7)'],
  ['print.finalPreview.paperDefaults2LValues', '상 2.5 · 우 2.5 · 하 2.5 · 좌 3.5', 'T 2.5 · R 2.5 · B 2.5 · L 3.5'],
  ['print.finalPreview.paperDefaultsA4Name', 'A4 (8.27 × 11.69)', 'A4 (8.27 × 11.69)'],
  ['print.finalPreview.paperDefaultsA4Values', '상 3 · 우 3 · 하 3 · 좌 3', 'T 3 · R 3 · B 3 · L 3'],
  ['print.quality.draft', '빠름 (검토용)', 'Draft (fast)'],
  ['print.quality.normal', '일반 (권장)', 'Normal (recommended)'],
  ['print.quality.high', '고품질 (느림, 2배+ 시간)', 'High (slow, 2x+ time)'],
  ['print.frame.classic', '클래식 갤러리', 'Classic Gallery'],
  ['print.frame.museum', '뮤지엄', 'Museum'],
  ['print.frame.modern', '모던', 'Modern'],
  ['print.frame.minimal', '미니멀', 'Minimal'],
  ['print.frame.polaroid', '폴라로이드', 'Polaroid'],
  ['print.frame.film_strip', '빈티지 필름', 'Vintage Film'],
  ['print.frame.kraft', '크라프트', 'Kraft'],
  ['print.frame.spring', '봄 · 벚꽃', 'Spring · Blossom'],
  ['print.frame.autumn', '가을 · 단풍', 'Autumn · Maple'],
  ['print.frame.winter', '겨울 · 눈꽃', 'Winter · Snow'],
  ['print.frame.double_mat', '이중 매트', 'Double Mat'],
  ['print.frame.gold_ornate', '황금 장식', 'Gold Ornate'],
  ['print.frame.silver', '실버 크롬', 'Silver Chrome'],
  ['print.frame.wood', '우드 오크', 'Oak Wood'],
  ['print.frame.vintage_paper', '빈티지 종이', 'Vintage Paper'],
  ['print.frame.summer', '여름 · 해변', 'Summer · Beach'],
  ['print.frame.watercolor', '수채화 엣지', 'Watercolor Edge'],
  ['print.frame.glass', '글래스', 'Glass'],
  ['print.frame.neon', '네온 글로우', 'Neon Glow'],
  ['print.frame.rainbow', '무지개', 'Rainbow'],
  ['print.frame.lace', '레이스', 'Lace'],
  ['print.frame.blueprint', '청사진', 'Blueprint'],
  ['print.filter.none', '원본', 'Original'],
  ['print.filter.bw', '흑백', 'B&W'],
  ['print.filter.bw_drama', '드라마틱 B&W', 'Dramatic B&W'],
  ['print.filter.vintage', '빈티지', 'Vintage'],
  ['print.filter.portra', 'Kodak Portra', 'Kodak Portra'],
  ['print.filter.kodak_gold', 'Kodak Gold', 'Kodak Gold'],
  ['print.filter.fuji_pro', 'Fuji Pro', 'Fuji Pro'],
  ['print.filter.velvia', 'Fuji Velvia', 'Fuji Velvia'],
  ['print.filter.airy', '라이트앤에어리', 'Light & Airy'],
  ['print.filter.moody', '무디', 'Moody'],
  ['print.filter.dramatic', '드라마틱', 'Dramatic'],
  ['print.filter.fade', '페이드', 'Fade'],
  ['print.cat.classic', '클래식', 'Classic'],
  ['print.cat.film', '필름', 'Film'],
  ['print.cat.seasonal', '계절', 'Seasonal'],
  ['print.cat.creative', '창작', 'Creative'],
  ['print.paper.l', 'L판 (3R)', 'L (3R)'],
  ['print.paper.2l', '2L판 (5R)', '2L (5R)'],
  ['print.paper.kg', 'KG 엽서 (4R)', 'KG Postcard (4R)'],
  ['print.paper.a4', 'A4', 'A4'],
  ['print.paper.square', '정방형', 'Square'],
  ['print.printing.rendering', '이미지 렌더링 중…', 'Rendering image…'],
  ['print.printing.preparing', '프린터 준비 중…', 'Preparing printer…'],
  ['print.printing.transmitting', '프린터로 전송 중…', 'Sending to printer…'],
  ['print.printing.done', '마무리 중…', 'Finishing…'],
  ['labels.signup.userId', '아이디', 'Username'],
  ['labels.signup.nickname', '닉네임', 'Nickname'],
  ['labels.settings.userInfoStore', '사용자 정보', 'User information'],
  ['labels.settings.accessTokenStore', '액세스 토큰', 'Access token'],
  ['labels.settings.refreshTokenStore', '리프레시 토큰', 'Refresh token'],
  ['gallery.step.select.imagesLimit', '{download}장 받기 · {use}장 사용', '{download} downloaded · {use} used'],
  ['gallery.step.download.failed', '{count}장은 다운로드되지 않음 (사진 ID 만료 또는 일시적 오류)', '{count} photos could not be downloaded (photo ID expired or temporary error)'],
  ['gallery.category.nature', '자연 경관', 'Nature'],
  ['terms.title', '이용약관 동의', 'Terms of Service'],
  ['terms.intro', 'Tovanel 서비스를 이용하려면 아래 이용약관에 동의해 주세요.', 'To use Tovanel, please review and agree to the Terms of Service below.'],
  ['terms.agreeCheck', '위 이용약관을 모두 읽고 동의합니다.', 'I have read and agree to the Terms of Service above.'],
  ['terms.accept', '동의하고 시작', 'Agree and Continue'],
  ['terms.decline', '동의하지 않음', 'Decline'],
  ['app.removeGroupMsg', '\'{name}\' 그룹을 삭제합니다.\n\n사진 {count}장의 메타데이터가 앱에서 제거됩니다.\n선택 사진은 유지되며, 필요 시 \'선택 취소\'로 개별 제거할 수 있습니다.\nPC 폴더의 원본 파일은 영향받지 않습니다.', 'Deleting the group \'{name}\'.\n\nMetadata for {count} photo(s) will be removed from the app.\nSelected photos are kept and can be removed individually via \'Deselect\'.\nOriginal files in the PC folder are not affected.'],
]

describe('the fixed texts', () => {
  it.each(QUOTED)('%s', (key, korean, english) => {
    if (korean !== null) expect(MESSAGES.ko[key]).toBe(korean)
    expect(MESSAGES.en[key]).toBe(english)
  })

  it('allow sign-in passwords of 5 to 20 characters, as sign-up does', () => {
    expect(MESSAGES.ko['login.pwLength']).toBe('비밀번호는 5자 이상 20자 이하여야 합니다.')
    expect(MESSAGES.en['login.pwLength']).toBe('Password must be 5 to 20 characters.')
  })

  it('give errors.UNKNOWN the words of app.unknownError', () => {
    for (const lang of SUPPORTED_LANGUAGES) {
      expect(MESSAGES[lang]['errors.UNKNOWN'], lang).toBe(MESSAGES[lang]['app.unknownError'])
    }
  })

  it('name no other system than the one the program runs on', () => {
    // The printer hints speak of the system's default printer.
    const keys = ['print.finalPreview.paperHint', 'print.finalPreview.testPatternHint', 'print.quality.hint']
    for (const lang of SUPPORTED_LANGUAGES) {
      for (const key of keys) expect(MESSAGES[lang][key], `${lang} ${key}`).not.toMatch(/windows/i)
    }
    // Nor does any other text, nor one of that system's facilities.
    const foreign = /windows|smartscreen|윈도우|ウィンドウズ/i
    for (const lang of SUPPORTED_LANGUAGES) {
      const naming = Object.entries(MESSAGES[lang]).filter(([, text]) => foreign.test(text))
      expect(naming, lang).toEqual([])
    }
  })
})

const NAMESPACES = [...new Set(KEYS.map((key) => key.split('.')[0]))].join('|')
const LITERAL_KEY = new RegExp(`['"\`]((?:${NAMESPACES})\\.[\\w.\\u3131-\\uD79D]*[\\w\\u3131-\\uD79D])['"\`]`, 'g')

describe('keys used by the code', () => {
  it('every literal message key in ui/src exists', () => {
    const files = sourceFiles(uiSource, (name) => /\.(js|jsx)$/.test(name) && !/\.test\.jsx?$/.test(name))
      .filter((file) => !file.includes(`${path.sep}messages${path.sep}`))
    expect(files.length).toBeGreaterThan(5)
    const missing = []
    let seen = 0
    for (const file of files) {
      for (const [, key] of readFileSync(file, 'utf8').matchAll(LITERAL_KEY)) {
        seen += 1
        if (!Object.hasOwn(MESSAGES.ko, key)) missing.push(`${path.relative(uiSource, file)}: ${key}`)
      }
    }
    expect(seen).toBeGreaterThan(10)
    expect(missing).toEqual([])
  })

  // Keys put together from a list: each list's entries, with the prefix the code
  // puts before them. The native print phases are read from its sources.
  const printPhases = () => {
    const phases = new Set()
    for (const file of sourceFiles(nativeSource, (name) => /\.cpp$/.test(name))) {
      for (const [, phase] of readFileSync(file, 'utf8').matchAll(/emit_print_progress\([^,]+,\s*"(\w+)"\)/g)) {
        phases.add(phase)
      }
    }
    return [...phases]
  }
  const BUILT_KEYS = [
    ['region.', () => REGIONS],
    ['settings.interval', () => INTERVALS.filter((minutes) => minutes > 0)],
    ['settings.idle', () => IDLE_MINUTES],
    ['print.printing.', printPhases],
    ['print.quality.', () => PRINT_QUALITIES],
    ['print.filter.', () => FILTERS.map((filter) => filter.id)],
    ['print.paper.', () => PAPER_SIZES.map((paper) => paper.id)],
    ['print.cat.', () => FRAME_CATEGORIES],
    ['print.frame.', () => FRAMES.map((frame) => frame.id)],
  ]

  it.each(BUILT_KEYS)('every key built as %s… exists', (prefix, entries) => {
    const listed = entries()
    expect(listed.length, prefix).toBeGreaterThan(0)
    expect(listed.map(String).filter((entry) => !Object.hasOwn(MESSAGES.ko, prefix + entry))).toEqual([])
  })

  it('every key the code puts together has its list above', () => {
    const known = new Set(BUILT_KEYS.map(([prefix]) => prefix))
    const built = new Set()
    for (const file of sourceFiles(uiSource, (name) => /\.(js|jsx)$/.test(name) && !/\.test\.jsx?$/.test(name))) {
      for (const [, prefix] of readFileSync(file, 'utf8').matchAll(/\bt\(`([\w.]+)\$\{/g)) built.add(prefix)
    }
    expect(built.size).toBeGreaterThan(3)
    expect([...built].filter((prefix) => !known.has(prefix))).toEqual([])
  })

  // Upper-case literals of the native sources that are no error codes: names of
  // environment variables (the program's own, GTK's, Mesa's, glibc's and libcurl's) and
  // object-store settings, keys of /etc/os-release and X window properties.
  const ENVIRONMENT = /^((XDG|DBUS|WAYLAND|GDK|TOVANEL|MYRTEL|WASABI)_|(VERSION_ID|ESETROOT_PMAP_ID|LIBGL_ALWAYS_SOFTWARE|GLIBC_TUNABLES|MALLOC_ARENA_MAX|LD_LIBRARY_PATH|HTTPS_PROXY|ALL_PROXY)$)/

  it('every code the native side raises has a text', () => {
    const files = sourceFiles(nativeSource, (name) => /\.(cpp|hpp)$/.test(name))
    expect(files.length).toBeGreaterThan(20)
    const codes = new Set()
    for (const file of files) {
      for (const [, code] of readFileSync(file, 'utf8').matchAll(/"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"/g)) {
        if (!ENVIRONMENT.test(code)) codes.add(code)
      }
    }
    expect(codes).toContain('USER_NOT_SIGNED_IN')
    expect(codes).toContain('GUIDE_ASSET_NOT_FOUND')
    expect(codes).toContain('SETTINGS_LOAD_FAILED')
    expect(codes).toContain('GALLERY_SEARCH_REQUEST_FAILED')
    const withoutText = [...codes].filter((code) => !Object.hasOwn(MESSAGES.ko, `errors.${code}`))
    expect(withoutText).toEqual([])
  })

  it('every message key the native side names has a text', () => {
    const keys = new Set()
    for (const file of sourceFiles(nativeSource, (name) => /\.(cpp|hpp)$/.test(name))) {
      for (const [, key] of readFileSync(file, 'utf8').matchAll(/"((?:errors|labels)\.[\w.]+)"/g)) keys.add(key)
    }
    expect(keys).toContain('errors.DESKTOP_ADVICE_SETTINGS_STORE')
    expect([...keys].filter((key) => !Object.hasOwn(MESSAGES.ko, key))).toEqual([])
  })

  it("tell of a desktop's failure what failed, its cause and what to do, in every language", () => {
    const failure = JSON.stringify({
      code: 'WALLPAPER_MONITOR_NOT_SET',
      params: {
        adviceKey: 'errors.DESKTOP_ADVICE_SETTINGS_SERVICE',
        cause: 'xfconfd is not running',
        monitor: 'xrandr:DUMMY0 (0, 0, 1920x1080)',
      },
    })
    for (const lang of SUPPORTED_LANGUAGES) {
      const text = errorText((key, params) => translate(lang, key, params), failure)
      expect(text, lang).toContain('xrandr:DUMMY0 (0, 0, 1920x1080)')
      expect(text, lang).toContain('xfconfd is not running')
      expect(text, lang).toContain(MESSAGES[lang]['errors.DESKTOP_ADVICE_SETTINGS_SERVICE'])
      expect(text, lang).not.toMatch(/\{\w+\}/)
    }
  })

  it('a code without a text shows app.unknownError in every language', () => {
    const samples = ['NO_SUCH_CODE', 'GALLERY_X']
    for (const lang of SUPPORTED_LANGUAGES) {
      for (const code of samples) {
        expect(Object.hasOwn(MESSAGES[lang], `errors.${code}`), code).toBe(false)
        const text = errorText((key, params) => translate(lang, key, params), JSON.stringify({ code }))
        expect(text, `${lang} ${code}`).toBe(MESSAGES[lang]['app.unknownError'])
      }
    }
  })
})
