// The service's web site: the brand link, the contact and privacy pages and the
// mobile-app page are always its Korean pages.
export const SERVICE_WEB_HOST = 'myrtel.app'
export const SERVICE_WEB_ORIGIN = `https://${SERVICE_WEB_HOST}`
export const serviceWebPage = (path) => `${SERVICE_WEB_ORIGIN}${path}`
export const MOBILE_APP_PAGE = serviceWebPage('/ko/app/')
