import { translateCurrent } from '../i18n/current.js'

export function groupDisplayName(group, translate = translateCurrent) {
  const name = typeof group?.groupName === 'string' ? group.groupName.trim() : ''
  return name === '' ? translate('groups.pcFolderFallback') : name
}

export const isLocalGroup = (group) => group?.groupType === 'local'

// The photos as the slideshow and Print Studio credit them: a photo of a PC
// folder group has no uploader (the native side records the local account's
// id there), so it is credited to its folder.
export function creditedPhotos(photos, groups, translate = translateCurrent) {
  const folders = new Map(
    (groups ?? []).filter(isLocalGroup).map((group) => [group.groupId, groupDisplayName(group, translate)]),
  )
  if (folders.size === 0) return photos
  return photos.map((photo) =>
    folders.has(photo.groupId) ? { ...photo, uploaderName: folders.get(photo.groupId) } : photo,
  )
}
