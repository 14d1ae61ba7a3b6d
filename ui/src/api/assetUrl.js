// Page addresses of local files: the shell serves them over its local-file
// scheme. Plain module (no JSX): the end-to-end suite imports it in Node.
import { logIgnored } from './ignored.js'

export const LOCAL_ASSET_BASE = 'asset://localhost'

// The escapes encodeURIComponent writes for characters a path segment may hold
// literally (RFC 3986: sub-delimiters, ":" and "@"). A literal "%" is already
// "%25", so undoing these never reads into another escape.
const LITERAL_IN_SEGMENT = /%(24|26|2B|2C|3B|3D|3A|40)/g

function encodeSegment(segment) {
  return encodeURIComponent(segment).replace(LITERAL_IN_SEGMENT, (escape) =>
    decodeURIComponent(escape),
  )
}

// The address of a local file, or null for an empty path or one that cannot be
// encoded (an unpaired surrogate).
export function toAssetUrl(path) {
  if (typeof path !== 'string' || path === '') return null
  let slashed = path.replaceAll('\\', '/')
  const drive = /^[A-Za-z]:\//.test(slashed)
  if (!drive && !slashed.startsWith('/')) slashed = `/${slashed}`
  let encoded
  try {
    encoded = slashed.split('/').map(encodeSegment).join('/')
  } catch (failure) {
    logIgnored(`an address for ${JSON.stringify(path)}`, failure)
    return null
  }
  return drive ? `${LOCAL_ASSET_BASE}/${encoded}` : `${LOCAL_ASSET_BASE}${encoded}`
}

// The rendered wallpapers live in the data tree's wallpaper folder; they are
// never shown as a photo's full-size file.
const WALLPAPER_FOLDER = '/com.tovanel.desktop/tovanel/wallpaper/'

export function isWallpaperCachePath(path) {
  if (typeof path !== 'string') return false
  return path.replaceAll('\\', '/').toLowerCase().includes(WALLPAPER_FOLDER)
}

// The address of a photo's full-size file, or null when there is none to show.
export function displaySource(path) {
  if (typeof path !== 'string' || path === '' || isWallpaperCachePath(path)) return null
  return toAssetUrl(path)
}
