import { translateCurrent } from '../i18n/current.js'

export function groupDisplayName(group, translate = translateCurrent) {
  const name = typeof group?.groupName === 'string' ? group.groupName.trim() : ''
  return name === '' ? translate('groups.pcFolderFallback') : name
}
